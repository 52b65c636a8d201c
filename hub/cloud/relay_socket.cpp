/*
 * Opens the relay's websocket over plain TCP or TLS and hands it out behind the RelaySocket
 * interface. Connecting runs through TCP connect, TLS handshake where needed and websocket
 * upgrade, all against one deadline. The handshakes and each write are bounded by a Watchdog,
 * which closes the TCP socket to make the pending step end; the code after a step therefore asks
 * fired() before it looks at the step's own error. Reads have no time limit here, so a silent peer
 * is for the caller to notice. There are no locks: all use must stay on one strand.
 */
#include "hub/cloud/relay_socket.hpp"

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "hub/cloud/cloud_http.hpp"
#include "hub/cloud/relay_rules.hpp"
#include "hub/core/tcp_connect.hpp"
#include "hub/core/use_tuple.hpp"
#include "hub/version.hpp"

namespace hub {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::ip::tcp;

namespace {

// Closes the connection when the time runs out, so that the step in progress ends; `fired` says
// whether it did. Runs on the socket's strand, like every use of the socket.
class Watchdog {
 public:
  Watchdog(tcp::socket& socket, std::chrono::steady_clock::time_point deadline)
      : timer_(socket.get_executor(), deadline), state_(std::make_shared<State>()) {
    // The handler can run after the Watchdog is gone, so it shares ownership of the state and
    // reaches the socket only while over is unset. The socket itself must outlive the Watchdog.
    timer_.async_wait([&socket, state = state_](boost::system::error_code ec) {
      // A tick already queued when the step ended must not touch a socket that may be gone.
      if (ec || state->over) return;
      state->fired = true;
      boost::system::error_code ignored;
      socket.close(ignored);
    });
  }
  ~Watchdog() {
    state_->over = true;
    timer_.cancel();
  }
  bool fired() const { return state_->fired; }

 private:
  struct State {
    bool fired = false;
    bool over = false;
  };
  asio::steady_timer timer_;
  std::shared_ptr<State> state_;
};

template <class Ws>
class BeastRelaySocket final : public RelaySocket {
 public:
  template <class... Args>
  explicit BeastRelaySocket(Args&&... args) : ws_(std::forward<Args>(args)...) {}

  Ws& ws() { return ws_; }
  // Reaches the TCP socket below the websocket and any TLS layer, so a time-out or close() works
  // the same for both stream types.
  tcp::socket& tcp_socket() { return beast::get_lowest_layer(ws_); }

  asio::awaitable<RelayRead> read() override {
    for (;;) {
      // A new buffer for each message, so that a skipped binary message is dropped with it and
      // does not end up in front of the next text.
      beast::flat_buffer buffer;
      auto [ec, n] = co_await ws_.async_read(buffer, use_tuple);
      if (ec == websocket::error::closed || ec == asio::error::eof) co_return RelayRead{RelayRead::Kind::ended, {}};
      if (ec) co_return RelayRead{RelayRead::Kind::failed, ec.message()};
      // Binary messages are not part of the relay's talk.
      if (!ws_.got_text()) continue;
      co_return RelayRead{RelayRead::Kind::text, beast::buffers_to_string(buffer.data())};
    }
  }

  // The text is taken by value so that it lives in the coroutine's frame until the write has
  // finished. The label is only a view and must stay valid as long.
  asio::awaitable<std::expected<void, std::string>> write_text(std::string text, std::chrono::seconds limit,
                                                               std::string_view label) override {
    Watchdog watchdog(tcp_socket(), std::chrono::steady_clock::now() + limit);
    ws_.text(true);
    auto [ec, n] = co_await ws_.async_write(asio::buffer(text), use_tuple);
    // Comes before ec, since closing the socket makes the write fail with an error that does not
    // mention the time-out.
    if (watchdog.fired()) co_return std::unexpected(timed_out_text(label, limit));
    if (ec) co_return std::unexpected(ec.message());
    co_return std::expected<void, std::string>{};
  }

  void close() override {
    boost::system::error_code ignored;
    tcp_socket().close(ignored);
  }

 private:
  Ws ws_;
};

using PlainWs = websocket::stream<tcp::socket>;
using TlsWs = websocket::stream<asio::ssl::stream<tcp::socket>>;

// Sets the size limit and the request decorator before the handshake, which sends the decorated
// request. It has no time limit of its own and relies on the caller's Watchdog.
template <class Ws>
asio::awaitable<std::expected<void, std::string>> upgrade(BeastRelaySocket<Ws>& socket, const CloudTarget& target,
                                                          std::size_t max_message_bytes) {
  auto& ws = socket.ws();
  ws.read_message_max(max_message_bytes);
  ws.set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
    req.set(beast::http::field::user_agent, fmt::format("ovik-hub/{}", hub_version));
  }));
  auto [ec] = co_await ws.async_handshake(target.host_header, target.target, use_tuple);
  if (ec) co_return std::unexpected(ec.message());
  co_return std::expected<void, std::string>{};
}

}  // namespace

asio::awaitable<std::expected<std::shared_ptr<RelaySocket>, std::string>> connect_relay_socket(
    std::string url, std::shared_ptr<asio::ssl::context> tls, std::chrono::seconds limit,
    std::size_t max_message_bytes) {
  const auto target = parse_cloud_target(url);
  if (!target) co_return std::unexpected("the relay address is not valid");
  // Fixed once for all steps: if the TCP connect takes 20 s of a 30 s limit, the TLS handshake and
  // the upgrade share the remaining 10 s.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto connected = co_await connect_tcp_before(target->host, target->port, deadline);
  if (!connected) {
    if (connected.error().timed_out) co_return std::unexpected(timed_out_text("connect", limit));
    co_return std::unexpected(connected.error().ec.message());
  }

  if (!target->tls) {
    auto socket = std::make_shared<BeastRelaySocket<PlainWs>>(std::move(*connected));
    // Declared after the socket, so it is destroyed first. Leaving this scope disarms it, and the
    // connect deadline cannot close a session that is already running.
    Watchdog watchdog(socket->tcp_socket(), deadline);
    auto done = co_await upgrade(*socket, *target, max_message_bytes);
    if (watchdog.fired()) co_return std::unexpected(timed_out_text("connect", limit));
    if (!done) co_return std::unexpected(done.error());
    co_return socket;
  }

  if (!tls) co_return std::unexpected("TLS is not set up for the cloud");
  auto socket = std::make_shared<BeastRelaySocket<TlsWs>>(std::move(*connected), *tls);
  // Must come before the handshake, during which the peer's certificate is verified against what
  // is set on this handle.
  if (!expect_cloud_peer(socket->ws().next_layer().native_handle(), target->host, target->host_is_name)) {
    co_return std::unexpected("the secure connection could not be set up (the host cannot be checked)");
  }
  Watchdog watchdog(socket->tcp_socket(), deadline);
  auto [ec] = co_await socket->ws().next_layer().async_handshake(asio::ssl::stream_base::client, use_tuple);
  // Asked after the TLS handshake and again after the upgrade, so that the upgrade does not start
  // on a socket the Watchdog has closed.
  if (watchdog.fired()) co_return std::unexpected(timed_out_text("connect", limit));
  if (ec) co_return std::unexpected(fmt::format("the secure connection could not be set up ({})", ec.message()));
  auto done = co_await upgrade(*socket, *target, max_message_bytes);
  if (watchdog.fired()) co_return std::unexpected(timed_out_text("connect", limit));
  if (!done) co_return std::unexpected(done.error());
  co_return socket;
}

}  // namespace hub
