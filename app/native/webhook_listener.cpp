#include "app/native/webhook_listener.hpp"

#include <chrono>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "app/native/lan_address.hpp"
#include "app/native/timed_io.hpp"

namespace app::native {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

// A connection that sends nothing for 30 s is closed.
constexpr auto idle_limit = std::chrono::seconds(30);

using Response = http::response<http::string_body>;

Response empty_response(http::status status, unsigned version, bool keep_alive) {
  Response res(status, version);
  res.keep_alive(keep_alive);
  res.prepare_payload();
  return res;
}

Response answer(const http::request<http::string_body>& req, const std::string& peer_ip, bool peer_on_lan,
                const AppHandlePtr& app) {
  auto outcome =
      route_webhook(req.method(), std::string_view(req.target().data(), req.target().size()), peer_ip, peer_on_lan);
  if (outcome.status != http::status::ok) {
    auto res = empty_response(outcome.status, req.version(), req.keep_alive());
    if (!outcome.allow.empty()) res.set(http::field::allow, outcome.allow);
    return res;
  }
  const auto emit = [&](std::string_view event, nlohmann::json payload) {
    try {
      app->emit(event, std::move(payload));
    } catch (...) {
      // A failed emission is ignored; the device still gets its answer.
    }
  };
  if (outcome.flood_alarm) emit("flood-alarm", nullptr);
  // The diagnostic line "local shelly webhook: {}" would go to a log facility that has no output
  // in the app, so it is not written at all.
  if (outcome.shelly_event) emit("shelly-local-event", std::move(*outcome.shelly_event));
  Response res(http::status::ok, req.version());
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.keep_alive(req.keep_alive());
  res.body() = "OK";
  res.prepare_payload();
  return res;
}

asio::awaitable<void> serve_connection(tcp::socket socket, AppHandlePtr app) {
  boost::system::error_code ec;
  const auto peer = socket.remote_endpoint(ec);
  if (ec) co_return;
  // The listener is IPv4 only.
  const bool peer_on_lan = peer.address().is_v4() && is_lan_ipv4(peer.address().to_v4().to_bytes());
  const std::string peer_ip = peer.address().to_string();

  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  while (true) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(webhook_body_cap);
    stream.expires_after(idle_limit);
    auto [read_ec, n] = co_await http::async_read(stream, buffer, parser, use_tuple);
    if (read_ec) break;
    const auto& req = parser.get();
    auto res = answer(req, peer_ip, peer_on_lan, app);
    if (req.method() == http::verb::head) {
      // Served as a GET, with the body's length announced and the body left off.
      http::response<http::empty_body> head(res.result(), res.version());
      for (const auto& field : res.base()) head.set(field.name_string(), field.value());
      head.keep_alive(res.keep_alive());
      stream.expires_after(idle_limit);
      auto [write_ec, written] = co_await http::async_write(stream, head, use_tuple);
      if (write_ec || !head.keep_alive()) break;
      continue;
    }
    stream.expires_after(idle_limit);
    auto [write_ec, written] = co_await http::async_write(stream, res, use_tuple);
    if (write_ec || !res.keep_alive()) break;
  }
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

}  // namespace

asio::awaitable<void> webhook_listener(AppHandlePtr app) {
  auto executor = co_await asio::this_coro::executor;
  tcp::acceptor acceptor(executor);
  const tcp::endpoint endpoint(asio::ip::address_v4::any(), webhook_port);
  boost::system::error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) co_return;  // another program holds the port: the app runs on without a receiver

  asio::steady_timer pause(executor);
  while (true) {
    auto [accept_ec, socket] = co_await acceptor.async_accept(use_tuple);
    if (accept_ec == asio::error::operation_aborted) co_return;
    if (accept_ec) {
      // Out of descriptors or a connection reset before it was taken: try again shortly.
      pause.expires_after(std::chrono::milliseconds(100));
      co_await pause.async_wait(use_tuple);
      continue;
    }
    asio::co_spawn(executor, serve_connection(std::move(socket), app), asio::detached);
  }
}

}  // namespace app::native
