/*
 * Sends one JSON command per TCP connection as a hand-written HTTP POST and turns the outcome into
 * a GatewayReply. linktap_gateway_post checks the host, completes the port and races the exchange
 * against a timer; post_to then connects through the GatewayNames table for a host name, or
 * directly for an address, and both ways end in exchange_on. Connecting and reading have no
 * deadline of their own here, so that timer is what bounds them, and a direct caller of
 * gateway_http_post has to bring its own limit. Failures travel upward as error texts in
 * std::expected.
 */
#include "hub/valves/linktap_client.hpp"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "hub/core/numbers.hpp"
#include "hub/core/tcp_connect.hpp"
#include "hub/core/use_tuple.hpp"
#include "hub/net/url_target.hpp"
#include "hub/valves/gateway_names.hpp"
#include "hub/valves/valves_context.hpp"

namespace hub {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {

// "name:port" split at its last colon; none for a port that is no 16-bit number.
std::optional<std::pair<std::string, std::uint16_t>> split_address(std::string_view address) {
  // "gw.boat.lan:80" gives the name and 80. "gw.boat.lan:70000" gives none, since 70000 does not
  // fit in 16 bits.
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto port = parse_integer<std::uint16_t>(address.substr(colon + 1));
  if (!port) return std::nullopt;
  return std::pair{std::string(address.substr(0, colon)), *port};
}

// One request on a connected socket: the POST, then the reply read until the peer closes or it
// passes the cap.
asio::awaitable<std::expected<std::string, std::string>> exchange_on(asio::ip::tcp::socket socket,
                                                                     const std::string& host, const std::string& path,
                                                                     const std::string& body) {
  // Connection: close matters to the read loop below, which takes the peer's closing as the end of
  // the reply and does not look at a length. Content-Length is the body's size in bytes.
  const std::string request = fmt::format(
      "POST {} HTTP/1.1\r\nHost: {}\r\nConnection: close\r\nContent-Type: application/json\r\n"
      "Content-Length: {}\r\n\r\n{}",
      path, host, body.size(), body);
  auto [write_ec, written] = co_await asio::async_write(socket, asio::buffer(request), use_tuple);
  if (write_ec) co_return std::unexpected(write_ec.message());

  std::string reply;
  std::array<char, gateway_read_piece> piece{};
  // The cap is tested before a read, so the reply can pass it by up to one piece. Reading then
  // stops without an error and what has arrived is returned.
  while (reply.size() <= gateway_reply_cap) {
    auto [read_ec, n] = co_await socket.async_read_some(asio::buffer(piece), use_tuple);
    reply.append(piece.data(), n);
    if (read_ec == asio::error::eof) break;
    // Any error other than the end of the stream discards the part already read; a cut-off reply
    // is not passed on as a whole one.
    if (read_ec) co_return std::unexpected(read_ec.message());
  }
  boost::system::error_code ignored;
  // The reply is complete at this point, so an error here, such as from a peer that has already
  // closed, does not change the result.
  socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
  co_return reply;
}

std::string connect_error_text(const TcpConnectError& failure) {
  // A name that resolves to no address leaves the connect with nothing to try.
  if (!failure.resolving && failure.ec == asio::error::not_found) return "could not resolve to any address";
  return failure.ec.message();
}

// The exchange with a gateway set by name, at the addresses the names know.
asio::awaitable<std::expected<std::string, std::string>> post_by_name(GatewayNames& names, std::string name,
                                                                      std::uint16_t port, std::string host,
                                                                      std::string path, std::string body) {
  // The names may shorten this wait to gateway_name_first_wait, and the timer in
  // linktap_gateway_post can end it sooner still.
  auto [known, why] = co_await names.addresses(name, std::chrono::steady_clock::now() + gateway_time_limit);
  if (known.empty()) co_return std::unexpected(std::move(why));
  std::vector<asio::ip::tcp::endpoint> endpoints;
  // Keeps the order of the names, so the address that last took a command stays at the front.
  for (const auto& address : known) endpoints.emplace_back(address, port);
  auto connected =
      co_await connect_endpoints_before(std::move(endpoints), std::chrono::steady_clock::time_point::max());
  if (!connected) co_return std::unexpected(connect_error_text(connected.error()));
  boost::system::error_code ec;
  // Read before the socket is moved into the exchange. If it cannot be read, the exchange still
  // runs and just no address is noted.
  const auto peer = connected->remote_endpoint(ec);
  auto reply = co_await exchange_on(std::move(*connected), host, path, body);
  // Noted after a full exchange, not after the connect: an address that accepts the connection but
  // breaks off is not moved to the front. The content of the reply plays no part.
  if (reply && !ec) names.answered(name, peer.address());
  co_return reply;
}

// The exchange at a host name through the names, else at the address itself.
asio::awaitable<std::expected<std::string, std::string>> post_to(GatewayNames* names, std::string address,
                                                                 std::string host, std::string body) {
  const auto target = split_address(address);
  boost::system::error_code literal_ec;
  if (target) (void)asio::ip::make_address(target->first, literal_ec);
  if (names != nullptr && target && literal_ec) {
    co_return co_await post_by_name(*names, target->first, target->second, host, "/api.shtml", body);
  }
  // Also reached by an address that does not split, for which gateway_http_post supplies the error
  // text, and by a host name when the caller gave no names.
  co_return co_await gateway_http_post(address, host, "/api.shtml", body);
}

}  // namespace

std::string time_limit_text(std::chrono::milliseconds limit) {
  // 5000 ms reads "5s", while 1500 ms is no whole number of seconds and reads "1500ms".
  if (limit.count() % 1000 == 0) return fmt::format("{}s", limit.count() / 1000);
  return fmt::format("{}ms", limit.count());
}

asio::awaitable<std::expected<std::string, std::string>> gateway_http_post(std::string address, std::string host,
                                                                           std::string path, std::string body) {
  const auto target = split_address(address);
  if (!target) co_return std::unexpected(fmt::format("invalid gateway address {}", address));
  auto connected =
      co_await connect_tcp_before(target->first, target->second, std::chrono::steady_clock::time_point::max());
  if (!connected) co_return std::unexpected(connect_error_text(connected.error()));
  co_return co_await exchange_on(std::move(*connected), host, path, body);
}

asio::awaitable<GatewayReply> linktap_gateway_post(const GatewayAddress& gateway, const nlohmann::json& command,
                                                   std::chrono::milliseconds limit, GatewayNames* names) {
  GatewayReply out;
  // Refused before any lookup or connection is made for the host.
  if (!is_lan_host_text(gateway.host)) {
    out.error = std::string(gateway_host_refused);
    co_return out;
  }
  // A host with a colon is taken to carry its port; "gw.boat.lan" becomes "gw.boat.lan:80". The
  // Host header still gets the text as configured, without the added port.
  const std::string address = gateway.host.find(':') != std::string::npos ? gateway.host : gateway.host + ":80";
  const std::string body = serialize_command(command);
  // One limit spans the name lookup, the connect and the exchange together.
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  // The first to finish cancels the other: a passed deadline closes the connection mid-exchange.
  auto first = co_await (post_to(names, address, gateway.host, body) || timer.async_wait(use_tuple));
  // Index 1 is the timer. A failed exchange is still a value, not an exception, so it ends the
  // race as index 0 and its own error text is kept.
  if (first.index() == 1) {
    out.error = fmt::format("no reply from {} within {}", address, time_limit_text(limit));
    co_return out;
  }
  auto bytes = std::get<0>(std::move(first));
  if (!bytes) {
    out.error = std::move(bytes.error());
    co_return out;
  }
  co_return read_gateway_reply(*bytes);
}

asio::awaitable<GatewayReply> linktap_gateway_post(ValvesContext& ctx, const GatewayAddress& gateway,
                                                   const nlohmann::json& command) {
  // The names belong to the context, so an address learned by one command serves the later ones.
  co_return co_await linktap_gateway_post(gateway, command, gateway_time_limit, &ctx.gateway_names);
}

asio::awaitable<VolumeUnit> read_volume_unit(const GatewayAddress& gateway, GatewayNames* names) {
  // A failed post is not singled out here: its reply goes to volume_unit_of_reply like any other.
  co_return volume_unit_of_reply(
      co_await linktap_gateway_post(gateway, gateway_info_command(gateway), gateway_time_limit, names));
}

}  // namespace hub
