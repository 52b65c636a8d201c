#pragma once

// The hub's own addresses on the LANs it is attached to.

#include <optional>
#include <span>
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

// An IPv4 address text (dotted decimal) in 10.0.0.0/8, 172.16.0.0/12 or 192.168.0.0/16.
bool is_private_ipv4(std::string_view address);

// The /24 prefixes ("a.b.c") of the private addresses among `addresses`, each once, in order of
// first appearance. Sweeps of the LAN stay inside these, so a hub with a public address never
// probes outside hosts.
std::vector<std::string> private_prefixes24(std::span<const std::string> addresses);

// The hosts a sweep of the hub's own LANs visits: .1 to .254 of each private /24, in that order,
// without the hub's own addresses.
std::vector<std::string> lan_sweep_hosts(std::span<const std::string> addresses);

}  // namespace hub
