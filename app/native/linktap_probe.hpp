#pragma once

// The one test of whether an IPv4 address is a LinkTap gateway: a short POST of {"cmd":0} to
// port 80 and a look at whatever comes back. Every outcome is a yes or a no; nothing is reported.

#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "app/native/linktap_reply.hpp"

namespace app::native {

// True when the address text (as discovery produced it) reads as an address and a gateway
// answers there. Never blocks a thread: many probes may run at once on one run time.
boost::asio::awaitable<bool> probe_gateway_address(std::string address);

// The exchange with `endpoint`, with `host` in the request's Host header.
boost::asio::awaitable<bool> probe_linktap_gateway(std::string host, boost::asio::ip::tcp::endpoint endpoint);

}  // namespace app::native
