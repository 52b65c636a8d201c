/*
 * Classifies an address by its range, first passing a general one through unmapped_address so that
 * an IPv4-mapped one meets the IPv4 rules.
 */
#include "common/boat_lan.hpp"

namespace common {

namespace ip = boost::asio::ip;

ip::address unmapped_address(const ip::address& address) {
  // The mapped test must come first: the conversion throws for any other IPv6 address.
  if (address.is_v6() && address.to_v6().is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, address.to_v6());
  return address;
}

bool is_boat_lan_address(const ip::address_v4& address) {
  const auto b = address.to_bytes();
  return b[0] == 10 || b[0] == 127 || (b[0] == 172 && b[1] >= 16 && b[1] <= 31) || (b[0] == 192 && b[1] == 168) ||
         (b[0] == 169 && b[1] == 254) || (b[0] == 100 && b[1] >= 64 && b[1] <= 127);
}

bool is_boat_lan_address(const ip::address& address) {
  const auto a = unmapped_address(address);
  if (a.is_v4()) return is_boat_lan_address(a.to_v4());
  const auto v6 = a.to_v6();
  const auto b = v6.to_bytes();
  // The masks take fc and fd alike, and fe80 up to febf.
  return v6.is_loopback() || (b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80);
}

bool is_loopback_address(const ip::address& address) {
  const auto a = unmapped_address(address);
  return a.is_loopback();
}

}  // namespace common
