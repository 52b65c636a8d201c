#include "hub/core/tcp_connect.hpp"

#include <memory>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "hub/core/use_tuple.hpp"

namespace hub {
namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace {

using ResolveChannel =
    asio::experimental::concurrent_channel<void(boost::system::error_code, tcp::resolver::results_type)>;

// The system resolver cannot be interrupted: a cancelled resolve still waits for the lookup to
// end. So the lookup runs on its own, handing its result over a channel that the caller stops
// waiting for at the deadline; the lookup's state lives until the lookup ends.
struct Lookup {
  explicit Lookup(const asio::any_io_executor& ex) : resolver(ex), channel(ex, 1) {}
  tcp::resolver resolver;
  ResolveChannel channel;
};

}  // namespace

asio::awaitable<std::expected<tcp::resolver::results_type, TcpConnectError>> resolve_tcp_before(
    std::string host, std::uint16_t port, std::chrono::steady_clock::time_point deadline) {
  auto ex = co_await asio::this_coro::executor;
  boost::system::error_code parse_ec;
  const auto address = asio::ip::make_address(host, parse_ec);
  if (!parse_ec) {
    co_return tcp::resolver::results_type::create(tcp::endpoint(address, port), host, std::to_string(port));
  }
  auto lookup = std::make_shared<Lookup>(ex);
  lookup->resolver.async_resolve(host, std::to_string(port),
                                 [lookup](boost::system::error_code ec, tcp::resolver::results_type results) {
                                   lookup->channel.try_send(ec, std::move(results));
                                 });
  asio::steady_timer timer(ex, deadline);
  auto first = co_await (lookup->channel.async_receive(use_tuple) || timer.async_wait(use_tuple));
  if (first.index() == 1) co_return std::unexpected(TcpConnectError{.timed_out = true, .ec = {}, .resolving = false});
  auto [ec, results] = std::get<0>(std::move(first));
  if (ec) co_return std::unexpected(TcpConnectError{.timed_out = false, .ec = ec, .resolving = true});
  co_return std::move(results);
}

asio::awaitable<std::expected<tcp::socket, TcpConnectError>> connect_tcp_before(
    std::string host, std::uint16_t port, std::chrono::steady_clock::time_point deadline) {
  auto ex = co_await asio::this_coro::executor;
  auto endpoints = co_await resolve_tcp_before(std::move(host), port, deadline);
  if (!endpoints) co_return std::unexpected(endpoints.error());

  tcp::socket socket(ex);
  asio::steady_timer timer(ex, deadline);
  auto connected = co_await (asio::async_connect(socket, *endpoints, use_tuple) || timer.async_wait(use_tuple));
  if (connected.index() == 1)
    co_return std::unexpected(TcpConnectError{.timed_out = true, .ec = {}, .resolving = false});
  if (const auto ec = std::get<0>(std::get<0>(connected)); ec)
    co_return std::unexpected(TcpConnectError{.timed_out = false, .ec = ec, .resolving = false});
  co_return std::move(socket);
}

}  // namespace hub
