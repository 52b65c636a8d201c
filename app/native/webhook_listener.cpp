#include "app/native/webhook_listener.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <tuple>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "app/native/timed_io.hpp"
#include "common/boat_lan.hpp"
#include "common/connection_table.hpp"

namespace app::native {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

using common::ConnectionState;
using common::ConnectionTable;
using Entry = ConnectionTable::Entry;

// An accepted connection with its entry in the table: the entry leaves the table before the
// socket closes, however the session ends, and also when the session never ran.
struct Watched {
  Watched(tcp::socket s, std::shared_ptr<ConnectionTable> t, std::unique_ptr<Entry> e)
      : socket(std::move(s)), table(std::move(t)), entry(std::move(e)) {}
  Watched(Watched&&) = default;
  Watched& operator=(Watched&&) = delete;
  ~Watched() {
    if (entry) table->unwatch(*entry);
  }
  tcp::socket socket;
  std::shared_ptr<ConnectionTable> table;
  std::unique_ptr<Entry> entry;
};

using Response = http::response<http::string_body>;

Response empty_response(http::status status, unsigned version, bool keep_alive) {
  Response res(status, version);
  res.keep_alive(keep_alive);
  res.prepare_payload();
  return res;
}

// Only LAN peers get this far: the others are closed at accept.
Response answer(const http::request<http::string_body>& req, const std::string& peer_ip, const AppHandlePtr& app) {
  auto outcome = route_webhook(req.method(), std::string_view(req.target().data(), req.target().size()), peer_ip,
                               /*peer_on_lan=*/true);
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

// Time limits are the table's: it shuts down a connection past its deadline, which ends the read
// or write it waits in.
asio::awaitable<void> serve_connection(Watched watched, std::string peer_ip, AppHandlePtr app,
                                       std::chrono::steady_clock::duration head_limit) {
  auto& socket = watched.socket;
  auto& entry = *watched.entry;
  beast::flat_buffer buffer;
  // The first head has had its time since the accept; each later one has as long from the answer
  // before it.
  for (bool first = true;; first = false) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(webhook_body_cap);
    if (!first) common::expires_after(entry, head_limit);
    if (auto [ec, n] = co_await http::async_read_header(socket, buffer, parser, use_tuple); ec) break;
    if (!parser.is_done()) {
      common::enter(entry, ConnectionState::receiving);
      common::expires_after(entry, head_limit);
      if (auto [ec, n] = co_await http::async_read(socket, buffer, parser, use_tuple); ec) break;
    }
    common::enter(entry, ConnectionState::busy);
    const auto& req = parser.get();
    auto res = answer(req, peer_ip, app);
    // Its events are out: a peer that leaves the answer unread only holds its slot.
    common::enter(entry, ConnectionState::sending);
    common::expires_after(entry, head_limit);
    bool keep_alive = res.keep_alive();
    boost::system::error_code write_ec;
    if (req.method() == http::verb::head) {
      // Served as a GET, with the body's length announced and the body left off.
      http::response<http::empty_body> head(res.result(), res.version());
      for (const auto& field : res.base()) head.set(field.name_string(), field.value());
      head.keep_alive(keep_alive);
      std::tie(write_ec, std::ignore) = co_await http::async_write(socket, head, use_tuple);
    } else {
      std::tie(write_ec, std::ignore) = co_await http::async_write(socket, res, use_tuple);
    }
    if (write_ec || !keep_alive) break;
    common::enter(entry, ConnectionState::idle);
  }
  boost::system::error_code ec;
  socket.shutdown(tcp::socket::shutdown_send, ec);
}

}  // namespace

asio::awaitable<void> webhook_listener(AppHandlePtr app, WebhookLimits limits) {
  auto executor = co_await asio::this_coro::executor;
  tcp::acceptor acceptor(executor);
  const tcp::endpoint endpoint(asio::ip::address_v4::any(), webhook_port);
  boost::system::error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) co_return;  // another program holds the port: the app runs on without a receiver

  auto connection_limits = limits.connections;
  connection_limits.total = common::connections_within_file_limit(connection_limits.total, 256);
  const auto table = std::make_shared<ConnectionTable>();
  common::keep_deadlines(table, executor);
  // However the receiver ends, its deadlines are then kept only as long as connections are open.
  struct StopServing {
    ConnectionTable& table;
    ~StopServing() { table.stop_serving(); }
  } stop_serving{*table};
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
    // Nothing of a peer outside the boat's LAN is read: the connection is closed as it is taken.
    const auto peer = socket.remote_endpoint(ec);
    if (ec || !common::is_boat_lan_address(peer.address())) {
      socket.close(ec);
      continue;
    }
    // A program on this computer reaches the receiver from loopback or from the address it
    // dialled; every such address counts as this computer.
    const auto local = socket.local_endpoint(ec);
    const auto place = common::is_loopback_address(peer.address()) || (!ec && local.address() == peer.address())
                           ? common::PeerPlace::this_machine
                           : common::PeerPlace::lan;
    const auto now = common::ConnectionClock::now();
    auto entry = std::make_unique<Entry>(socket.native_handle(), common::describe_peer(peer.address(), place), now);
    if (!table->admit(*entry, connection_limits, now).admission.admit) {
      // Every connection it could take the place of is being served just now.
      socket.close(ec);
      continue;
    }
    common::expires_after(*entry, limits.head_limit, now);
    auto peer_ip = peer.address().to_string();
    asio::co_spawn(executor,
                   serve_connection(Watched(std::move(socket), table, std::move(entry)), std::move(peer_ip), app,
                                    limits.head_limit),
                   asio::detached);
  }
}

}  // namespace app::native
