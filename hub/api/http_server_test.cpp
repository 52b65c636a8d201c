// The server's threading: handlers that race waits, served by several threads at once.

#include <atomic>
#include <chrono>
#include <memory>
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

}  // namespace
