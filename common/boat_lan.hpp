#pragma once

// Whether a peer is on the boat's LAN: the one rule every program here holds, for the callers it
// takes reports from and the devices it dials. The boat's network is private IPv4 (10/8,
// 172.16/12, 192.168/16), the shared address space some boat routers and mesh links hand out
// (100.64/10), IPv4 link-local (169.254/16), IPv6 link-local (fe80::/10) and unique-local
// (fc00::/7), and this machine (127/8, ::1). An IPv4-mapped IPv6 address (::ffff:a.b.c.d) is judged
// by its IPv4 address. Nothing else is: not the unspecified, multicast or broadcast addresses, nor
// anything public.
// The twin of app/web/base/lan_address.ts; both are tested from common/testdata/lan_addresses.json.

#include <boost/asio/ip/address.hpp>

namespace common {

bool is_boat_lan_address(const boost::asio::ip::address& address);
bool is_boat_lan_address(const boost::asio::ip::address_v4& address);

// 127/8 and ::1, an IPv4-mapped address judged by its IPv4 address: this machine.
bool is_loopback_address(const boost::asio::ip::address& address);

// The IPv4 address an IPv4-mapped IPv6 address stands for; any other address unchanged.
boost::asio::ip::address unmapped_address(const boost::asio::ip::address& address);

}  // namespace common
