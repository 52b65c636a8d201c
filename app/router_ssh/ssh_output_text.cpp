/*
 * Copies well-formed UTF-8 through unchanged and puts U+FFFD in place of each broken piece, in one
 * pass that consumes at least one byte a round.
 */
#include "app/router_ssh/ssh_output_text.hpp"

namespace app::router_ssh {

std::string decode_utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // The length of the sequence and the range its second byte must lie in (the later ones all
    // lie in 80..BF).
    std::size_t length = 0;
    // The narrowed bounds below shut out overlong forms (after E0 and F0), surrogates (after ED)
    // and values above U+10FFFF (after F4). Other leads, such as C0 or a stray 80, keep length 0.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    std::size_t taken = 1;
    while (length > 0 && taken < length && i + taken < bytes.size()) {
      const unsigned char next = byte(i + taken);
      const bool fits = taken == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
      if (!fits) break;
      ++taken;
    }
    if (length > 0 && taken == length) {
      out.append(bytes.substr(i, length));
    } else {
      out.append(replacement);
    }
    // Skips only the bytes that fitted: E2 82 41 gives one replacement for the first two, then 41
    // is read afresh as "A".
    i += taken;
  }
  return out;
}

}  // namespace app::router_ssh
