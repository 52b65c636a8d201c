#pragma once

// Finding LinkTap gateways on the LAN without knowing their addresses: HTTP services announced
// over mDNS whose names look like a gateway's, every host of the local /24 network, or both.
// Every candidate is confirmed with the gateway probe before it is listed; nothing is remembered.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "app/base/native_call.hpp"

namespace app::native {

using AddressList = std::vector<std::string>;

// This computer's main IPv4 address as text, or the reason there is none.
using LocalIpv4Lookup = std::function<std::expected<std::string, std::string>()>;

// Whether an announced service's full name looks like a gateway's.
bool looks_like_gateway_name(std::string_view full_name);

// Browses "_http._tcp.local." for min(window, 10) s, then probes each candidate address in turn.
boost::asio::awaitable<std::expected<AddressList, std::string>> discover_gateways_mdns(std::uint64_t window_secs);

// Probes hosts 1 to 254 of the local address's /24 all at once; answers them in host order.
boost::asio::awaitable<std::expected<AddressList, std::string>> scan_subnet_for_gateways(LocalIpv4Lookup local_ipv4);

// The commands.
boost::asio::awaitable<Answer> discover_via_mdns(NativeCall& call);
boost::asio::awaitable<Answer> discover_via_subnet_scan(NativeCall& call, LocalIpv4Lookup local_ipv4);
boost::asio::awaitable<Answer> discover_gateway(NativeCall& call, LocalIpv4Lookup local_ipv4);

}  // namespace app::native
