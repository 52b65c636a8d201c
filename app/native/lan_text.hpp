#pragma once

// Text as LAN devices send it: bytes that should be UTF-8 and sometimes are not, and the few
// letter-case rules the native commands need where a device's text meets a fixed word.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace app::native {

// The bytes decoded as UTF-8, each invalid sequence (its longest invalid prefix) becoming one
// U+FFFD, as the Encoding Standard's decoder does.
std::string decode_utf8_lossy(std::string_view bytes);
inline std::string decode_utf8_lossy(std::span<const std::byte> bytes) {
  return decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool is_valid_utf8(std::string_view bytes);

void append_utf8(std::string& out, char32_t scalar);

// Lower case by the full Unicode mapping as far as it can reach ASCII: A to Z, and the Kelvin
// sign, which lower-cases to k. Every other character is kept; a device's words are compared with
// ASCII ones, which nothing else can become.
std::string lower_for_ascii_match(std::string_view text);

// Upper case by the full Unicode mapping as far as the result can be ASCII: a to z, and the
// characters whose upper case is ASCII letters (dotless i, long s, sharp s, the Latin ligatures
// ff to st). Every other character is kept.
std::string upper_for_ascii_match(std::string_view text);

}  // namespace app::native
