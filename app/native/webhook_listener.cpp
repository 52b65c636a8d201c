#include "app/native/webhook_listener.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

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

// The connections being served, in all and by peer address.
class ConnectionSlots {
 public:
  explicit ConnectionSlots(const WebhookLimits& limits) : limits_(limits) {}

  bool take(std::uint32_t peer) {
    const std::lock_guard lock(mutex_);
    if (total_ >= limits_.connections) return false;
    auto& mine = by_peer_[peer];
    if (mine >= limits_.per_peer) return false;
    ++mine;
    ++total_;
    return true;
  }

  void give_back(std::uint32_t peer) {
    const std::lock_guard lock(mutex_);
    --total_;
    if (auto it = by_peer_.find(peer); it != by_peer_.end() && --it->second == 0) by_peer_.erase(it);
  }

 private:
  const WebhookLimits limits_;
  std::mutex mutex_;
  std::size_t total_ = 0;
  std::map<std::uint32_t, std::size_t> by_peer_;
};

// One taken slot, given back when its connection ends.
class Slot {
 public:
  Slot(std::shared_ptr<ConnectionSlots> slots, std::uint32_t peer) : slots_(std::move(slots)), peer_(peer) {}
  Slot(Slot&& other) noexcept : slots_(std::move(other.slots_)), peer_(other.peer_) {}
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  Slot& operator=(Slot&&) = delete;
  ~Slot() {
    if (slots_) slots_->give_back(peer_);
  }

 private:
  std::shared_ptr<ConnectionSlots> slots_;
  std::uint32_t peer_;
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

asio::awaitable<void> serve_connection(tcp::socket socket, std::string peer_ip, [[maybe_unused]] Slot slot,
                                       AppHandlePtr app, std::chrono::steady_clock::duration head_limit) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  while (true) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(webhook_body_cap);
    stream.expires_after(head_limit);
    if (auto [ec, n] = co_await http::async_read_header(stream, buffer, parser, use_tuple); ec) break;
    stream.expires_after(head_limit);
    if (auto [ec, n] = co_await http::async_read(stream, buffer, parser, use_tuple); ec) break;
    const auto& req = parser.get();
    auto res = answer(req, peer_ip, app);
    stream.expires_after(head_limit);
    if (req.method() == http::verb::head) {
      // Served as a GET, with the body's length announced and the body left off.
      http::response<http::empty_body> head(res.result(), res.version());
      for (const auto& field : res.base()) head.set(field.name_string(), field.value());
      head.keep_alive(res.keep_alive());
      auto [write_ec, written] = co_await http::async_write(stream, head, use_tuple);
      if (write_ec || !head.keep_alive()) break;
      continue;
    }
    auto [write_ec, written] = co_await http::async_write(stream, res, use_tuple);
    if (write_ec || !res.keep_alive()) break;
  }
  boost::system::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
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

  const auto slots = std::make_shared<ConnectionSlots>(limits);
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
    // Nothing of a peer outside the LAN is read, and nothing past the caps: the connection is
    // closed as it is taken. The listener is IPv4 only.
    const auto peer = socket.remote_endpoint(ec);
    if (ec || !peer.address().is_v4() || !is_lan_ipv4(peer.address().to_v4().to_bytes())) {
      socket.close(ec);
      continue;
    }
    const auto peer_address = peer.address().to_v4().to_uint();
    if (!slots->take(peer_address)) {
      socket.close(ec);
      continue;
    }
    asio::co_spawn(executor,
                   serve_connection(std::move(socket), peer.address().to_string(), Slot(slots, peer_address), app,
                                    limits.head_limit),
                   asio::detached);
  }
}

}  // namespace app::native
