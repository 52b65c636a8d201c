#pragma once

// The hub's rules for text: Unicode white space, counting characters and letter case. Every
// place that trims, counts or cuts text uses these, so the rules hold the same everywhere; reading
// UTF-8 itself is the rule the programs share (common/utf8_text.hpp).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hub {

// White space by the Unicode White_Space property.
bool is_unicode_whitespace(char32_t scalar);

// The text without Unicode white space at either end. Invalid bytes are not white space.
std::string_view trim_unicode(std::string_view text);

// The number of characters (Unicode scalar values; each invalid sequence counts as one).
std::size_t char_count(std::string_view text);

// The first `n` characters of the text (all of it when it has fewer).
std::string_view truncate_chars(std::string_view text, std::size_t n);

// The text with the ASCII letters A to Z lower-cased; every other byte is kept.
std::string ascii_lower(std::string_view text);
char ascii_lower(char c);

// Whether the texts are the same but for the letter case of A to Z.
bool ascii_iequal(std::string_view a, std::string_view b);

// The pieces between carriage returns and line feeds, each break cutting on its own (so CR LF
// leaves an empty piece between the two), empty pieces included.
std::vector<std::string_view> split_line_breaks(std::string_view text);

// Absent stays absent; a given text loses white space at both ends.
std::optional<std::string> trimmed_text(const std::optional<std::string>& text);

}  // namespace hub
