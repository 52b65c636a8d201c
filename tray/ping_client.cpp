#include "tray/ping_client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

namespace tray {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
// The hub's ping reply is a small object; anything far larger is not the hub.
constexpr std::uint64_t body_limit = 1 << 20;

asio::awaitable<std::optional<std::string>> exchange(beast::tcp_stream& stream, std::uint16_t port) {
  const asio::ip::tcp::endpoint hub(asio::ip::address_v4::loopback(), port);
  if (auto [ec] = co_await stream.async_connect(hub, use_tuple); ec) co_return std::nullopt;

  http::request<http::empty_body> request(http::verb::get, "/api/hub/ping", 11);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  if (auto [ec, n] = co_await http::async_write(stream, request, use_tuple); ec) co_return std::nullopt;

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(body_limit);
  if (auto [ec, n] = co_await http::async_read_header(stream, buffer, parser, use_tuple); ec) co_return std::nullopt;
  const unsigned status = parser.get().result_int();
  if (status < 200 || status > 299) co_return std::nullopt;
  // The hub has answered: a body that then stalls, breaks off or overflows is no answer to
  // "registered", but the hub is there.
  if (auto [ec, n] = co_await http::async_read(stream, buffer, parser, use_tuple); ec) co_return std::string();
  co_return std::move(parser.get().body());
}

}  // namespace

std::optional<std::string> get_ping(std::uint16_t port, std::chrono::milliseconds timeout) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  // One deadline for connect, request and the whole reply together.
  stream.expires_after(timeout);
  std::optional<std::string> body;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { body = co_await exchange(stream, port); }, asio::detached);
  io.run();
  return body;
}

}  // namespace tray
