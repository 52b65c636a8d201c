/*
 * Parses dotted decimal in one pass, with a single position that must end exactly at the end of
 * the text.
 */
#include "hub/net/ipv4_address.hpp"

namespace hub {

std::optional<Ipv4Octets> parse_ipv4(std::string_view text) {
  Ipv4Octets octets{};
  std::size_t pos = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    if (k > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    const std::size_t start = pos;
    unsigned value = 0;
    // At most three digits are taken, so value can't exceed 999. In "1.2.3.1000" the fourth digit
    // is left over and the final length check refuses it.
    while (pos < text.size() && pos - start < 3 && text[pos] >= '0' && text[pos] <= '9') {
      value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
    }
    const std::size_t digits = pos - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
    octets[k] = static_cast<std::uint8_t>(value);
  }
  if (pos != text.size()) return std::nullopt;
  return octets;
}

}  // namespace hub
