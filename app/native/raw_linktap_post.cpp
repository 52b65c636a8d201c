#include "app/native/raw_linktap_post.hpp"

#include <fmt/format.h>

#include <array>
#include <chrono>

#include "app/native/lan_address.hpp"
#include "app/native/lan_http_request.hpp"
#include "app/native/linktap_reply.hpp"
#include "app/native/linktap_request.hpp"
#include "app/native/timed_io.hpp"
#include "common/boat_lan.hpp"
#include "common/utf8_text.hpp"

namespace app::native {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr auto connect_limit = std::chrono::seconds(3);
constexpr auto send_limit = std::chrono::seconds(5);     // the whole request, which is small
constexpr auto receive_limit = std::chrono::seconds(5);  // each receive
// A gateway's replies are a few KiB at most. Reading ends with a failure past 4 MiB, or when the
// gateway is still sending after 2 minutes.
constexpr std::size_t reply_cap = 4 * 1024 * 1024;
constexpr auto reading_limit = std::chrono::minutes(2);

// The system's error as the page sees it: its message and its number.
std::string system_error(const boost::system::error_code& ec) {
  return fmt::format("{} (os error {})", ec.message(), ec.value());
}

}  // namespace

asio::awaitable<std::expected<std::string, std::string>> post_to_linktap_gateway(std::string ip, std::string payload) {
  const auto address = parse_device_address(ip);
  if (!address) co_return std::unexpected(std::string("Invalid IP: invalid socket address syntax"));
  // The gateway is a device of the boat's LAN, reached at the address given, IPv6 included.
  if (!common::is_boat_lan_address(*address)) {
    co_return std::unexpected(fmt::format("{} is not a LAN address \u2014 refusing to dial", ip));
  }
  const tcp::endpoint target(*address, linktap_gateway_port);

  tcp::socket socket(co_await asio::this_coro::executor);
  if (auto ec = co_await connect_within(socket, target, connect_limit)) {
    co_return std::unexpected(
        fmt::format("Failed to connect: {}", ec == asio::error::timed_out ? "connection timed out" : system_error(ec)));
  }
  const std::string request = linktap_request(ip, payload);
  if (auto [ec, n] = co_await write_within(socket, asio::buffer(request), send_limit); ec) {
    co_return std::unexpected(fmt::format("Failed to write: {}", system_error(ec)));
  }

  std::string reply;
  std::array<char, 8192> buffer;
  const auto reading_ends = Clock::now() + reading_limit;
  while (true) {
    auto [ec, n] = co_await read_some_within(socket, asio::buffer(buffer), receive_limit);
    if (ec == asio::error::eof) break;
    if (ec) co_return std::unexpected(fmt::format("Failed to read: {}", system_error(ec)));
    reply.append(buffer.data(), n);
    if (reply.size() > reply_cap) {
      co_return std::unexpected(fmt::format("Failed to read: the gateway's reply is larger than {} bytes", reply_cap));
    }
    if (Clock::now() >= reading_ends) {
      co_return std::unexpected(std::string("Failed to read: the gateway kept sending for more than 2 minutes"));
    }
  }
  if (!common::is_valid_utf8(reply))
    co_return std::unexpected(std::string("Failed to read: stream did not contain valid UTF-8"));
  co_return std::string(linktap_reply_body(reply));
}

asio::awaitable<Answer> raw_linktap_post(NativeCall& call) {
  const CallArgs args(call);
  auto ip = args.text("ip");
  if (!ip) co_return std::unexpected(ip.error());
  auto payload = args.text("payload");
  if (!payload) co_return std::unexpected(payload.error());
  auto body = co_await post_to_linktap_gateway(std::move(*ip), std::move(*payload));
  if (!body) co_return std::unexpected(body.error());
  co_return Answer::value_type(std::move(*body));
}

}  // namespace app::native
