#pragma once

// IPv4 addresses written as text.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace hub {

using Ipv4Octets = std::array<std::uint8_t, 4>;

// Dotted decimal, the whole text: four numbers 0 to 255 of one to three digits, without a sign
// and without leading zeros (so "010.0.0.1", which some tools read as octal, is refused).
std::optional<Ipv4Octets> parse_ipv4(std::string_view text);

}  // namespace hub
