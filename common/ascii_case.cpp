/*
 * Folds a text's case in one left-to-right pass over its UTF-8 bytes, without decoding them, so
 * that the result can be compared with ASCII words. Bytes that neither function has a rule for,
 * malformed ones included, are copied as they are.
 */
#include "common/ascii_case.hpp"

#include <array>
#include <utility>

namespace common {
namespace {

constexpr std::string_view kelvin_sign = "\u212A";

}  // namespace

std::string lower_for_ascii_match(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (text.substr(i).starts_with(kelvin_sign)) {
      out += 'k';
      // The sign takes three bytes, so this adds two and the loop's own step the third.
      i += kelvin_sign.size() - 1;
    } else {
      out += c;
    }
  }
  return out;
}

std::string upper_for_ascii_match(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> special = {{
      {"\u0131", "I"},   // dotless i
      {"\u017F", "S"},   // long s
      {"\u00DF", "SS"},  // sharp s
      {"\uFB00", "FF"},  // the Latin ligatures
      {"\uFB01", "FI"},
      {"\uFB02", "FL"},
      {"\uFB03", "FFI"},
      {"\uFB04", "FFL"},
      {"\uFB05", "ST"},
      {"\uFB06", "ST"},
  }};
  std::string out;
  // No mapping yields more bytes than it reads, sharp s giving two for two, so this holds the
  // whole result.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
      ++i;
      continue;
    }
    bool mapped = false;
    for (const auto& [from, to] : special) {
      if (text.substr(i).starts_with(from)) {
        out += to;
        i += from.size();
        mapped = true;
        break;
      }
    }
    if (!mapped) out += text[i++];
  }
  return out;
}

}  // namespace common
