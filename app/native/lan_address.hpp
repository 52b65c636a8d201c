#pragma once

// How the native tools read a device's address text. Which addresses are the boat's LAN is the
// rule every program shares (common/boat_lan.hpp).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <boost/asio/ip/address.hpp>

namespace app::native {

using Ipv4Octets = std::array<std::uint8_t, 4>;

// Dotted decimal, the whole text: four numbers 0 to 255 without signs or leading zeros.
std::optional<Ipv4Octets> parse_dotted_ipv4(std::string_view text);

// An address text that names a device by address alone, as the gateway tools take it: dotted
// decimal IPv4 (no leading zeros), or IPv6 in square brackets with an optional decimal zone
// ("[fe80::1%7]"). A name, a port, blanks or a bare IPv6 address are refused.
std::optional<boost::asio::ip::address> parse_device_address(std::string_view text);

}  // namespace app::native
