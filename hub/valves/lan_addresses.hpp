#pragma once

// The hub's own addresses on the LANs it is attached to.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hub {

// The local IPv4 address the system would use toward each of a few private and test addresses,
// each once, in the order first seen; possibly empty. Nothing is sent.
std::vector<std::string> lan_ipv4_addresses();

// "a.b.c" of an IPv4 address text "a.b.c.d" as written (leading zeros kept), or none for a text
// that is no usable address (loopback and 0.x included).
std::optional<std::string> ipv4_prefix24(std::string_view address);

// Whether an IPv4 address text lies in 10.0.0.0/8, 172.16.0.0/12 or 192.168.0.0/16.
bool is_private_ipv4(std::string_view address);

// The /24 prefixes the hub's LAN scans may sweep: of each address that is private, each prefix
// once, in the order first seen. A public address is never swept: its /24 is someone else's.
std::vector<std::string> private_prefixes24(const std::vector<std::string>& addresses);

}  // namespace hub
