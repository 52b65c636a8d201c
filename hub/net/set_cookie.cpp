/*
 * Reduces each Set-Cookie value to the trimmed text before its first ";". The whole value is
 * checked first, so an unprintable byte in an attribute drops the pair too.
 */
#include "hub/net/set_cookie.hpp"

#include <algorithm>

namespace hub {

std::vector<std::string> set_cookie_pairs(std::span<const std::string_view> set_cookie_values) {
  std::vector<std::string> pairs;
  for (const auto value : set_cookie_values) {
    const bool printable = std::all_of(value.begin(), value.end(), [](char c) {
      const auto b = static_cast<unsigned char>(c);
      return b == '\t' || (b >= 0x20 && b <= 0x7E);
    });
    if (!printable) continue;
    std::string_view pair(value);
    // Without a ";" find gives npos and substr keeps everything.
    pair = pair.substr(0, pair.find(';'));
    const auto first = pair.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    pair = pair.substr(first, pair.find_last_not_of(" \t") - first + 1);
    pairs.emplace_back(pair);
  }
  return pairs;
}

}  // namespace hub
