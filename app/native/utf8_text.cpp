/*
 * Turns arbitrary bytes into well-formed UTF-8 in one forward pass, copying valid sequences
 * unchanged and replacing broken ones. Trimming works on the raw bytes before that pass.
 */
#include "app/native/utf8_text.hpp"

#include <cstdint>

namespace app::native {

std::string to_valid_utf8(std::string_view bytes) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    std::size_t need = 0;
    // Range allowed for the next continuation byte. Only the second byte of a sequence can have a
    // narrower one, which rules out overlong forms (E0, F0), surrogates (ED) and values above
    // U+10FFFF (F4).
    std::uint8_t lower = 0x80, upper = 0xBF;
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
    } else {
      out += replacement;
      ++i;
      continue;
    }
    // A sequence cut short is one replacement for the bytes read so far; the byte that broke it
    // is read again as the start of the next.
    std::size_t j = 1;
    for (; j <= need && i + j < bytes.size(); ++j) {
      const auto c = static_cast<std::uint8_t>(bytes[i + j]);
      if (c < lower || c > upper) break;
      lower = 0x80;
      upper = 0xBF;
    }
    // Here j counts the accepted bytes, lead included: E2 82 41 stops at j = 2 where 3 are needed,
    // so one replacement covers E2 82 and 41 is read next.
    if (j == need + 1) {
      out.append(bytes.substr(i, need + 1));
    } else {
      out += replacement;
    }
    i += j;
  }
  return out;
}

std::string trimmed_utf8(std::string_view bytes) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!bytes.empty() && space(bytes.front())) bytes.remove_prefix(1);
  while (!bytes.empty() && space(bytes.back())) bytes.remove_suffix(1);
  return to_valid_utf8(bytes);
}

}  // namespace app::native
