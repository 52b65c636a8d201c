#pragma once

// This computer's place on the LAN, read from the kernel's own tables on every call: its private
// IPv4 addresses, its main address and its private default gateways.

#include <netinet/in.h>

#include <expected>
#include <string>
#include <vector>

#include "app/base/native_call.hpp"

namespace app::native {

// 10.0.0.0/8, 172.16.0.0/12 and 192.168.0.0/16, and nothing else (not loopback, not link-local).
bool is_private_ipv4(in_addr address);

// Dotted decimal without leading zeros.
std::string address_text(in_addr address);

// The IPv4 addresses of every interface, in the kernel's order, in any state; or why not.
std::expected<std::vector<in_addr>, std::string> list_interface_ipv4s();

// The main IPv4 address: the first address of the first interface that carries a default route
// (any range, any state); or the reason text.
std::expected<std::string, std::string> find_local_ipv4();

// The private default gateways of the interfaces that are up and hold an IPv4 address, each once,
// each confirmed by a complete entry in the neighbour table; empty when the tables cannot be read.
std::vector<std::string> find_default_gateways();

inline constexpr std::string_view local_ip_not_found =
    "The Local IP Address wasn't available in the network interfaces list/table";

// The commands.
Answer local_ipv4s(const NativeCall& call);
Answer get_local_ip(const NativeCall& call);
Answer default_gateways(const NativeCall& call);

}  // namespace app::native
