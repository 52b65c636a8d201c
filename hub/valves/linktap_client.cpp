#include "hub/valves/linktap_client.hpp"

#include <array>
#include <optional>
#include <utility>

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

namespace hub {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {

// "name:port" split at its last colon; none for a port that is no 16-bit number.
std::optional<std::pair<std::string, std::uint16_t>> split_address(std::string_view address) {
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto port = parse_integer<std::uint16_t>(address.substr(colon + 1));
  if (!port) return std::nullopt;
  return std::pair{std::string(address.substr(0, colon)), *port};
}

}  // namespace

std::string time_limit_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return fmt::format("{}s", limit.count() / 1000);
  return fmt::format("{}ms", limit.count());
}

asio::awaitable<std::expected<std::string, std::string>> gateway_http_post(std::string address, std::string host,
                                                                           std::string path, std::string body) {
  const auto target = split_address(address);
  if (!target) co_return std::unexpected(fmt::format("invalid gateway address {}", address));
  auto connected =
      co_await connect_tcp_before(target->first, target->second, std::chrono::steady_clock::time_point::max());
  if (!connected) {
    const auto& failure = connected.error();
    // A name that resolves to no address leaves the connect with nothing to try.
    if (!failure.resolving && failure.ec == asio::error::not_found) {
      co_return std::unexpected(std::string("could not resolve to any address"));
    }
    co_return std::unexpected(failure.ec.message());
  }
  auto socket = std::move(*connected);

  const std::string request = fmt::format(
      "POST {} HTTP/1.1\r\nHost: {}\r\nConnection: close\r\nContent-Type: application/json\r\n"
      "Content-Length: {}\r\n\r\n{}",
      path, host, body.size(), body);
  auto [write_ec, written] = co_await asio::async_write(socket, asio::buffer(request), use_tuple);
  if (write_ec) co_return std::unexpected(write_ec.message());

  std::string reply;
  std::array<char, gateway_read_piece> piece{};
  while (reply.size() <= gateway_reply_cap) {
    auto [read_ec, n] = co_await socket.async_read_some(asio::buffer(piece), use_tuple);
    reply.append(piece.data(), n);
    if (read_ec == asio::error::eof) break;
    if (read_ec) co_return std::unexpected(read_ec.message());
  }
  boost::system::error_code ignored;
  socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
  co_return reply;
}

asio::awaitable<GatewayReply> linktap_gateway_post(const GatewayAddress& gateway, const nlohmann::json& command,
                                                   std::chrono::milliseconds limit) {
  GatewayReply out;
  if (!is_lan_host_text(gateway.host)) {
    out.error = std::string(gateway_host_refused);
    co_return out;
  }
  const std::string address = gateway.host.find(':') != std::string::npos ? gateway.host : gateway.host + ":80";
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  // The first to finish cancels the other: a passed deadline closes the connection mid-exchange.
  auto first = co_await (gateway_http_post(address, gateway.host, "/api.shtml", serialize_command(command)) ||
                         timer.async_wait(use_tuple));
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

asio::awaitable<VolumeUnit> read_volume_unit(const GatewayAddress& gateway) {
  co_return volume_unit_of_reply(co_await linktap_gateway_post(gateway, gateway_info_command(gateway)));
}

}  // namespace hub
