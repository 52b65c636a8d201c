#pragma once

// The hub's own addresses on the LANs it is attached to.

#include <cstddef>
#include <cstdint>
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

// An IPv4 address of one of the hub's interfaces and the length of its network's prefix.
struct InterfaceAddress {
  std::string address;  // dotted decimal
  int prefix_bits = 0;
  bool operator==(const InterfaceAddress&) const = default;
};

// The private IPv4 addresses (is_private_ipv4) of the interfaces that are up, each once, in the
// system's order.
std::vector<InterfaceAddress> attached_private_ipv4();

// A block of hosts a search of the LAN visits.
struct Ipv4Range {
  std::uint32_t first = 0;  // the first host, as a number
  std::uint32_t last = 0;   // the last host
  std::string cidr;         // the block as written: "10.77.0.0/24"
  int prefix_bits = 24;
  bool operator==(const Ipv4Range&) const = default;
};

inline constexpr int lan_search_widest_prefix = 22;  // 1,022 hosts a network
inline constexpr std::size_t lan_search_host_cap = 2048;

// What a search of the attached networks visits: each private network's hosts, a network wider
// than a /22 only in the /22 around the hub's own address, one of a single host or two (/31, /32:
// no LAN) not at all; each block once, and no block that would take the search past
// lan_search_host_cap hosts.
std::vector<Ipv4Range> lan_search_ranges(std::span<const InterfaceAddress> addresses);

// The /24 of each private address among `addresses` (private_prefixes24), as blocks.
std::vector<Ipv4Range> lan_ranges24(std::span<const std::string> addresses);

// A host number in dotted decimal.
std::string ipv4_text(std::uint32_t host);

}  // namespace hub
