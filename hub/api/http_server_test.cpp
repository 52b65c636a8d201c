// The server's threading: handlers that race waits, served by several threads at once.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "hub/api/http_server.hpp"
#include "hub/core/runtime.hpp"

#include <gtest/gtest.h>

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using namespace std::chrono_literals;

// A reply raced against a time limit, as the device calls do: the short wait wins, and the long
// one is cancelled while its coroutine may be running on another thread.
asio::awaitable<hub::HttpResponse> race(const hub::HttpRequest&) {
  using namespace asio::experimental::awaitable_operators;
  const auto executor = co_await asio::this_coro::executor;
  asio::steady_timer reply(executor, 1h);
  asio::steady_timer limit(executor, 0ms);
  const auto won = co_await (reply.async_wait(asio::use_awaitable) || limit.async_wait(asio::use_awaitable));
  co_return hub::text_response(200, won.index() == 1 ? "limit" : "reply");
}

TEST(HttpServer, HandlersRacingWaitsOnManyThreadsAllAnswer) {
  asio::io_context io;
  auto acceptor = std::make_shared<tcp::acceptor>(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const auto port = acceptor->local_endpoint().port();
  auto router = std::make_shared<hub::HttpRouter>();
  router->route("GET", "/race", race, hub::RouteBody::ignored);
  asio::co_spawn(
      io, [acceptor, router]() -> asio::awaitable<void> { co_await hub::serve_http(*acceptor, router); },
      asio::detached);
  std::vector<std::jthread> servers;
  for (int i = 0; i < 4; ++i) servers.emplace_back([&io] { io.run(); });

  std::atomic<int> answered{0};
  {
    std::vector<std::jthread> clients;
    for (int c = 0; c < 8; ++c) {
      clients.emplace_back([&answered, port] {
        asio::io_context client_io;
        tcp::socket socket(client_io);
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        boost::beast::flat_buffer buffer;
        for (int i = 0; i < 150; ++i) {
          http::request<http::empty_body> request{http::verb::get, "/race", 11};
          request.set(http::field::host, "127.0.0.1");
          http::write(socket, request);
          http::response<http::string_body> response;
          http::read(socket, buffer, response);
          if (response.result_int() == 200 && response.body() == "limit") ++answered;
        }
      });
    }
  }
  EXPECT_EQ(answered.load(), 8 * 150);
  io.stop();
}

// Index of the connection context running the calling thread, or -1.
int current_connection_context(hub::AsyncRuntime& runtime) {
  const auto contexts = hub::connection_contexts_of(runtime.io().get_executor());
  for (std::size_t i = 0; i < contexts.size(); ++i) {
    if (contexts[i]->get_executor().running_in_this_thread()) return static_cast<int>(i);
  }
  return -1;
}

std::string get(tcp::socket& socket, boost::beast::flat_buffer& buffer, const char* target) {
  http::request<http::empty_body> request{http::verb::get, target, 11};
  request.set(http::field::host, "127.0.0.1");
  http::write(socket, request);
  http::response<http::string_body> response;
  http::read(socket, buffer, response);
  return response.body();
}

// Under the run time, connections take its connection contexts in turn and answer in-session
// routes there, while other handlers run in the main context; connections still open, one with
// its handler waiting, are dropped cleanly when the run time ends.
TEST(HttpServer, ConnectionsSpreadOverTheRunTimesContextsAndEndWithIt) {
  hub::AsyncRuntime runtime(2);
  std::mutex mutex;
  std::set<int> session_contexts;
  bool handlers_in_main = true;
  std::atomic<bool> waiting{false};

  auto router = std::make_shared<hub::HttpRouter>();
  router->route(
      "GET", "/where",
      [&](const hub::HttpRequest&) -> asio::awaitable<hub::HttpResponse> {
        const std::lock_guard lock(mutex);
        session_contexts.insert(current_connection_context(runtime));
        co_return hub::text_response(200, "session");
      },
      hub::RouteBody::ignored, hub::RouteRun::in_session);
  router->route(
      "GET", "/handler",
      [&](const hub::HttpRequest&) -> asio::awaitable<hub::HttpResponse> {
        const std::lock_guard lock(mutex);
        handlers_in_main = handlers_in_main && runtime.io().get_executor().running_in_this_thread();
        co_return hub::text_response(200, "handler");
      },
      hub::RouteBody::ignored);
  router->route(
      "GET", "/forever",
      [&](const hub::HttpRequest&) -> asio::awaitable<hub::HttpResponse> {
        const auto executor = co_await asio::this_coro::executor;
        asio::steady_timer never(executor, 24h);
        waiting = true;
        waiting.notify_all();
        co_await never.async_wait(asio::use_awaitable);
        co_return hub::text_response(200, "never");
      },
      hub::RouteBody::ignored);

  std::vector<std::string> answers;
  runtime.block_on([&]() -> asio::awaitable<void> {
    const auto executor = co_await asio::this_coro::executor;
    auto acceptor = std::make_shared<tcp::acceptor>(executor, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const auto port = acceptor->local_endpoint().port();
    asio::co_spawn(
        executor, [acceptor, router]() -> asio::awaitable<void> { co_await hub::serve_http(*acceptor, router); },
        asio::detached);
    answers = co_await hub::run_blocking(runtime.blocking_pool(), [port, &waiting] {
      asio::io_context client_io;
      const tcp::endpoint server(asio::ip::make_address("127.0.0.1"), port);
      std::vector<tcp::socket> sockets;
      std::vector<std::string> got;
      boost::beast::flat_buffer buffer;
      for (int c = 0; c < 4; ++c) {
        auto& socket = sockets.emplace_back(client_io);
        socket.connect(server);
        got.push_back(get(socket, buffer, "/where"));
        got.push_back(get(socket, buffer, "/handler"));
      }
      // The last one's handler is left waiting, and the other connections open.
      http::request<http::empty_body> request{http::verb::get, "/forever", 11};
      request.set(http::field::host, "127.0.0.1");
      http::write(sockets.back(), request);
      waiting.wait(false);
      return got;
    });
  }());

  EXPECT_EQ(answers, (std::vector<std::string>{"session", "handler", "session", "handler", "session", "handler",
                                               "session", "handler"}));
  EXPECT_EQ(session_contexts, (std::set<int>{0, 1}));
  EXPECT_TRUE(handlers_in_main);
}

// Beyond the cap, a new connection is closed as soon as it is accepted, with one log line however
// many are refused; once a connection ends, a new one is served again.
TEST(HttpServer, ConnectionsBeyondTheCapAreClosedAtOnce) {
  asio::io_context io;
  auto acceptor = std::make_shared<tcp::acceptor>(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const tcp::endpoint server(asio::ip::make_address("127.0.0.1"), acceptor->local_endpoint().port());
  auto router = std::make_shared<hub::HttpRouter>();
  router->route(
      "GET", "/ping",
      [](const hub::HttpRequest&) -> asio::awaitable<hub::HttpResponse> { co_return hub::text_response(200, "pong"); },
      hub::RouteBody::ignored);
  asio::co_spawn(
      io, [acceptor, router]() -> asio::awaitable<void> { co_await hub::serve_http(*acceptor, router); },
      asio::detached);
  ::testing::internal::CaptureStderr();
  std::jthread serving([&io] { io.run(); });

  asio::io_context client_io;
  boost::beast::flat_buffer buffer;
  std::vector<tcp::socket> open;
  // Each answered once, so that the server has taken every one of them.
  for (std::size_t i = 0; i < hub::http_connection_limit; ++i) {
    auto& socket = open.emplace_back(client_io);
    socket.connect(server);
    ASSERT_EQ(get(socket, buffer, "/ping"), "pong") << i;
  }
  for (int i = 0; i < 5; ++i) {
    tcp::socket refused(client_io);
    refused.connect(server);
    char byte = 0;
    boost::system::error_code ec;
    refused.read_some(asio::buffer(&byte, 1), ec);  // the server's close, without a byte
    EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
  }

  open.front().close();
  bool served = false;
  for (int attempt = 0; attempt < 500 && !served; ++attempt) {
    tcp::socket socket(client_io);
    socket.connect(server);
    http::request<http::empty_body> request{http::verb::get, "/ping", 11};
    request.set(http::field::host, "127.0.0.1");
    boost::system::error_code ec;
    http::write(socket, request, ec);
    http::response<http::string_body> response;
    boost::beast::flat_buffer fresh;
    if (!ec) http::read(socket, fresh, response, ec);
    served = !ec && response.body() == "pong";
    if (!served) std::this_thread::sleep_for(20ms);  // until the closed session has ended
  }
  EXPECT_TRUE(served);
  io.stop();
  serving.join();
  const std::string log = ::testing::internal::GetCapturedStderr();
  const std::string line = "hub: refusing a connection from 127.0.0.1 - 256 are open, the most this hub serves at once";
  const auto first = log.find(line);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "logged once a minute at most: " << log;
}

}  // namespace
