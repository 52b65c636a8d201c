#pragma once

// A TCP connection to a host name or address that is made before a deadline, name resolution
// included: the clients of LAN devices use it so that no step of a request can outlast its limit.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace hub {

struct TcpConnectError {
  bool timed_out = false;        // the deadline passed first
  boost::system::error_code ec;  // otherwise: why resolving or connecting failed
  bool resolving = false;        // the name could not be resolved
};

// The addresses of `host` (a name or an address literal, which is not looked up) before the
// deadline.
boost::asio::awaitable<std::expected<boost::asio::ip::tcp::resolver::results_type, TcpConnectError>> resolve_tcp_before(
    std::string host, std::uint16_t port, std::chrono::steady_clock::time_point deadline);

// Resolves `host` (a name or an address) and connects to the first address that accepts.
boost::asio::awaitable<std::expected<boost::asio::ip::tcp::socket, TcpConnectError>> connect_tcp_before(
    std::string host, std::uint16_t port, std::chrono::steady_clock::time_point deadline);

}  // namespace hub
