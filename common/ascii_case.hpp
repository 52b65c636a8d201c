#pragma once

// The letter-case rules the programs need where a device's or a peer's text meets a fixed ASCII
// word: the full Unicode case mappings, as far as they can reach ASCII. Reading the bytes as UTF-8
// is common/utf8_text.hpp.

#include <string>
#include <string_view>

namespace common {

// Lower case by the full Unicode mapping as far as it can reach ASCII: A to Z, and the Kelvin
// sign, which lower-cases to k. Every other character is kept; a device's words are compared with
// ASCII ones, which nothing else can become.
std::string lower_for_ascii_match(std::string_view text);

// Upper case by the full Unicode mapping as far as the result can be ASCII: a to z, and the
// characters whose upper case is ASCII letters (dotless i, long s, sharp s, the Latin ligatures
// ff to st). Every other character is kept.
std::string upper_for_ascii_match(std::string_view text);

}  // namespace common
