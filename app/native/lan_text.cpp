/*
 * Works on device text at the level of UTF-8 bytes: strict decoding, encoding, and case mapping
 * aimed at ASCII. The lossy decoder and the validity check both walk the text with decode_one, so
 * they agree on what is an error; one puts a replacement in its place, the other stops there. The
 * two case functions match bytes without decoding them and pass invalid ones through unchanged.
 */
#include "app/native/lan_text.hpp"

#include <array>
#include <optional>
#include <utility>

namespace app::native {
namespace {

// One step of UTF-8 decoding at `pos`: the scalar, or none for an invalid sequence. `pos` moves
// past the scalar, or past the longest prefix of a valid sequence (at least one byte).
std::optional<char32_t> decode_one(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t need;
  char32_t cp;
  unsigned char lower = 0x80, upper = 0xBF;
  // C0 and C1 could only start overlong forms of ASCII, so they fall to the last branch, as do
  // stray continuation bytes and F5 to FF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    // The second byte's range is narrowed where the lead alone would admit too much: E0 and F0
    // would allow overlong forms, ED the surrogates D800 to DFFF, F4 values above 10FFFF.
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    ++pos;
    return std::nullopt;
  }
  ++pos;
  for (std::size_t i = 0; i < need; ++i) {
    if (pos >= text.size()) return std::nullopt;
    const unsigned char b = byte(pos);
    // The byte that breaks the sequence is not consumed, so E2 41 yields one error and then the
    // letter A.
    if (b < lower || b > upper) return std::nullopt;
    // Only the first continuation byte has a narrowed range.
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    ++pos;
  }
  return cp;
}

constexpr std::string_view kelvin_sign = "\u212A";

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+20AC comes this way and becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    if (decode_one(bytes, pos)) {
      out.append(bytes.substr(start, pos - start));
    } else {
      out += "\uFFFD";
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (!decode_one(bytes, pos)) return false;
  }
  return true;
}

std::string lower_for_ascii_match(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (text.substr(i).starts_with(kelvin_sign)) {
      out += 'k';
      // The sign is three bytes long; the loop's own ++i steps over the last.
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
  // No replacement is longer than the bytes it stands for (sharp s: two bytes, two letters), so
  // this is room enough.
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
    // Copying goes byte by byte, yet no match can start inside a valid character, because every
    // table entry begins with a lead byte.
    if (!mapped) out += text[i++];
  }
  return out;
}

}  // namespace app::native
