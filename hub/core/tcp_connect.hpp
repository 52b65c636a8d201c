#pragma once

// A TCP connection to a host name or address that is made before a deadline, name resolution
// included: the clients of LAN devices use it so that no step of a request can outlast its limit.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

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

// Looks the name up on a thread of its own, which nothing waits for (the system resolver cannot be
// interrupted), and hands the outcome to `done` on that thread. For a caller that bounds itself how
// many of these run at once. False, calling nothing, when no thread could be started.
using LookupDone = std::function<void(boost::system::error_code, boost::asio::ip::tcp::resolver::results_type)>;
bool look_up_in_background(std::string host, std::uint16_t port, LookupDone done);

// Connects to the first of `endpoints` that accepts, before the deadline.
boost::asio::awaitable<std::expected<boost::asio::ip::tcp::socket, TcpConnectError>> connect_endpoints_before(
    std::vector<boost::asio::ip::tcp::endpoint> endpoints, std::chrono::steady_clock::time_point deadline);

// Resolves `host` (a name or an address) and connects to the first address that accepts.
boost::asio::awaitable<std::expected<boost::asio::ip::tcp::socket, TcpConnectError>> connect_tcp_before(
    std::string host, std::uint16_t port, std::chrono::steady_clock::time_point deadline);

}  // namespace hub
