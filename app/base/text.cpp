/*
 * Byte-level text helpers that depend on no locale. utf8_lossy walks its input with sequence_at,
 * whose sign says whether to copy the bytes or replace them, and whose size says how far to move
 * on.
 */
#include "app/base/text.hpp"

#include <cstdint>

namespace app {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length of the valid sequence starting at `pos`, or the length of its maximal invalid
// prefix as a negative number (at least one byte).
int sequence_at(std::string_view s, std::size_t pos) {
  const auto b0 = static_cast<std::uint8_t>(s[pos]);
  if (b0 < 0x80) return 1;
  int need;
  std::uint8_t lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  // C0 and C1 could only start overlong forms, and leads from F5 up would pass U+10FFFF, so both
  // fall to the last branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // E0 and F0 need a higher second byte to rule out overlong forms; F4 needs a lower one to stay
    // within U+10FFFF.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i <= need; ++i) {
    // The failing byte is not counted, so it starts the next sequence. For E2 82 78 the loop stops
    // at i = 2 and returns -2: one replacement, then the x is kept.
    if (pos + i >= s.size()) return -i;
    const auto b = static_cast<std::uint8_t>(s[pos + i]);
    const auto min = i == 1 ? lo : std::uint8_t{0x80};
    const auto max = i == 1 ? hi : std::uint8_t{0xBF};
    if (b < min || b > max) return -i;
  }
  return need + 1;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    int n = sequence_at(bytes, pos);
    if (n > 0) {
      out.append(bytes.substr(pos, static_cast<std::size_t>(n)));
      pos += static_cast<std::size_t>(n);
    } else {
      out.append(replacement);
      pos += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must exist, so a "%" near the end stays. "%2D" gives 2 * 16 + 13 = 45, a hyphen.
    // Decoded bytes are not scanned again: "%2541" becomes "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      int h = hex_value(text[i + 1]), l = hex_value(text[i + 2]);
      if (h >= 0 && l >= 0) {
        out.push_back(static_cast<char>(h * 16 + l));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace app
