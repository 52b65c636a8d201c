#include "hub/core/tcp_connect.hpp"

#include <netdb.h>
#include <netinet/in.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detail/socket_ops.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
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

// The system resolver cannot be interrupted: a lookup waits for its name server as long as the
// server keeps silent. So each lookup runs on a thread of its own that nothing waits for, neither
// the caller, who stops waiting at its deadline, nor the end of the run; the thread hands its
// result back only while the caller still waits for it.
struct LookupHandoff {
  std::mutex mutex;
  // Set while the caller waits; cleared under the mutex before the caller's frame goes, so the
  // lookup never posts to a run time that is gone. Posted, never run on the lookup's thread.
  std::function<void(boost::system::error_code, tcp::resolver::results_type)> deliver;
};

// One lookup as the run time's resolver makes it: stream addresses of the families configured here.
void look_up_now(const std::string& host, const std::string& service, const LookupDone& done) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  boost::system::error_code ec;
  asio::detail::socket_ops::getaddrinfo(host.c_str(), service.c_str(), hints, &found, ec);
  tcp::resolver::results_type results;
  if (!ec) results = tcp::resolver::results_type::create(found, host, service);
  if (found != nullptr) ::freeaddrinfo(found);
  done(ec, std::move(results));
}

void look_up(const std::shared_ptr<LookupHandoff>& handoff, const std::string& host, const std::string& service) {
  look_up_now(host, service, [&handoff](boost::system::error_code ec, tcp::resolver::results_type results) {
    std::lock_guard lock(handoff->mutex);
    if (handoff->deliver) handoff->deliver(ec, std::move(results));
  });
}

}  // namespace

asio::awaitable<std::expected<tcp::resolver::results_type, TcpConnectError>> resolve_tcp_before(
    std::string host, std::uint16_t port, std::chrono::steady_clock::time_point deadline) {
  auto ex = co_await asio::this_coro::executor;
  boost::system::error_code parse_ec;
  const auto address = asio::ip::make_address(host, parse_ec);
  if (!parse_ec) {
    co_return tcp::resolver::results_type::create(tcp::endpoint(address, port), host, std::to_string(port));
  }
  const auto channel = std::make_shared<ResolveChannel>(ex, 1);
  const auto handoff = std::make_shared<LookupHandoff>();
  handoff->deliver = [ex, weak = std::weak_ptr<ResolveChannel>(channel)](boost::system::error_code ec,
                                                                         tcp::resolver::results_type results) {
    asio::post(ex, [weak, ec, results = std::move(results)]() mutable {
      if (const auto alive = weak.lock()) alive->try_send(ec, std::move(results));
    });
  };
  struct Withdraw {
    LookupHandoff& handoff;
    ~Withdraw() {
      std::lock_guard lock(handoff.mutex);
      handoff.deliver = nullptr;
    }
  } withdraw{*handoff};
  try {
    std::thread(look_up, handoff, host, std::to_string(port)).detach();
  } catch (const std::system_error& e) {
    co_return std::unexpected(TcpConnectError{.timed_out = false, .ec = e.code(), .resolving = true});
  }
  asio::steady_timer timer(ex, deadline);
  auto first = co_await (channel->async_receive(use_tuple) || timer.async_wait(use_tuple));
  if (first.index() == 1) co_return std::unexpected(TcpConnectError{.timed_out = true, .ec = {}, .resolving = false});
  auto [ec, results] = std::get<0>(std::move(first));
  if (ec) co_return std::unexpected(TcpConnectError{.timed_out = false, .ec = ec, .resolving = true});
  co_return std::move(results);
}

bool look_up_in_background(std::string host, std::uint16_t port, LookupDone done) {
  try {
    std::thread([host = std::move(host), port, done = std::move(done)] {
      look_up_now(host, std::to_string(port), done);
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

asio::awaitable<std::expected<tcp::socket, TcpConnectError>> connect_endpoints_before(
    std::vector<tcp::endpoint> endpoints, std::chrono::steady_clock::time_point deadline) {
  auto ex = co_await asio::this_coro::executor;
  tcp::socket socket(ex);
  asio::steady_timer timer(ex, deadline);
  auto connected = co_await (asio::async_connect(socket, endpoints, use_tuple) || timer.async_wait(use_tuple));
  if (connected.index() == 1)
    co_return std::unexpected(TcpConnectError{.timed_out = true, .ec = {}, .resolving = false});
  if (const auto ec = std::get<0>(std::get<0>(connected)); ec)
    co_return std::unexpected(TcpConnectError{.timed_out = false, .ec = ec, .resolving = false});
  co_return std::move(socket);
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
