#pragma once

// UTF-8 as every program here reads it: one step of decoding, the validity test, the lossy
// reading that puts U+FFFD in place of each invalid sequence, and the encoding of one scalar.
// Bytes from devices, routers and requests are read through these, so the programs agree on
// where one replacement ends and the next begins.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// One step of UTF-8 decoding: the scalar value at `pos`, or none for an invalid sequence.
// `pos` moves past the scalar, or past the longest prefix of a valid sequence there (at least
// one byte): the maximal subpart that the Unicode standard and the Encoding Standard's decoder
// replace with one U+FFFD.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos);

bool is_valid_utf8(std::string_view text);

// The bytes read as UTF-8, each maximal invalid subpart becoming one U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

void append_utf8(std::string& out, char32_t scalar);

}  // namespace common
