/*
 * Reads a device's address text strictly: first as dotted IPv4, then as bracketed IPv6, and
 * anything left over makes the whole text fail.
 */
#include "app/native/lan_address.hpp"

#include <charconv>
#include <string>

namespace app::native {

std::optional<Ipv4Octets> parse_dotted_ipv4(std::string_view text) {
  Ipv4Octets out{};
  std::size_t part = 0;
  std::size_t pos = 0;
  while (true) {
    std::size_t digits = 0;
    unsigned value = 0;
    // Reading up to a fourth digit lets "1234" be refused for its length, while value cannot grow
    // past 9999.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
      value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
    // "0" passes, but "01" is refused, since some readers take a leading zero for octal.
    if (digits > 1 && text[pos - digits] == '0') return std::nullopt;
    out[part++] = static_cast<std::uint8_t>(value);
    // Leaves before looking for another dot, so in "1.2.3.4." the last dot remains and the length
    // check refuses it.
    if (part == 4) break;
    if (pos >= text.size() || text[pos] != '.') return std::nullopt;
    ++pos;
  }
  if (pos != text.size()) return std::nullopt;
  return out;
}

std::optional<boost::asio::ip::address> parse_device_address(std::string_view text) {
  if (auto v4 = parse_dotted_ipv4(text)) return boost::asio::ip::address_v4(*v4);
  if (text.size() < 3 || text.front() != '[' || text.back() != ']') return std::nullopt;
  std::string_view inner = text.substr(1, text.size() - 2);
  std::optional<unsigned long> zone;
  if (auto percent = inner.find('%'); percent != std::string_view::npos) {
    const auto digits = inner.substr(percent + 1);
    unsigned long value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character that is not a digit, so "7x" is caught by the end
    // check. The upper limit is what a 32-bit scope id can hold.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value > 0xFFFFFFFFul) {
      return std::nullopt;
    }
    zone = value;
    inner = inner.substr(0, percent);
  }
  boost::system::error_code ec;
  auto v6 = boost::asio::ip::make_address_v6(std::string(inner), ec);
  if (ec) return std::nullopt;
  if (zone) v6.scope_id(*zone);
  return boost::asio::ip::address(v6);
}

}  // namespace app::native
