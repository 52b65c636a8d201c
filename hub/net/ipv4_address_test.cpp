/*
 * Checks that parse_ipv4 takes the lowest and highest addresses and refuses near misses.
 */
#include "hub/net/ipv4_address.hpp"

#include <gtest/gtest.h>

namespace hub {
namespace {

TEST(Ipv4Address, DottedDecimalOnly) {
  EXPECT_EQ(parse_ipv4("192.168.1.10"), (Ipv4Octets{192, 168, 1, 10}));
  EXPECT_EQ(parse_ipv4("0.0.0.0"), (Ipv4Octets{0, 0, 0, 0}));
  EXPECT_EQ(parse_ipv4("255.255.255.255"), (Ipv4Octets{255, 255, 255, 255}));
  // Covers too few or too many parts, a number over 255, spaces, leading zeros, empty parts, a
  // sign, hexadecimal, IPv6 and a trailing port.
  for (std::string_view text : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.4 ", " 1.2.3.4", "01.2.3.4", "1.2.3.00",
                                "1..3.4", "1.2.3.", "+1.2.3.4", "1.2.3.1000", "0x7f.0.0.1", "fe80::1", "1.2.3.4:80"}) {
    EXPECT_FALSE(parse_ipv4(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace hub
