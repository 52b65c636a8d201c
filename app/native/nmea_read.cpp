/*
 * Takes one sample of an NMEA feed for the page. The command checks its arguments, turns the
 * timeout into a window, and read_nmea_once fixes the deadline and picks the TCP or the UDP
 * reader. Both readers collect decoded text until the deadline or the cap, and both give back what
 * they have if the feed fails or falls silent partway.
 */
#include "app/native/nmea_read.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "app/native/timed_io.hpp"
#include "common/utf8_text.hpp"

namespace app::native {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;
using Result = std::expected<std::string, std::string>;

constexpr auto connect_limit = std::chrono::seconds(3);
constexpr auto read_limit = std::chrono::milliseconds(1500);

// `host` comes by value because the coroutine's frame must own it across the suspensions; the
// error texts use it after them.
asio::awaitable<Result> read_tcp(std::string host, std::uint16_t port, Clock::time_point deadline) {
  auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  auto [resolve_ec, results] = co_await resolver.async_resolve(host, std::to_string(port), use_tuple);
  if (resolve_ec) co_return std::unexpected(fmt::format("Bad address {}:{}: {}", host, port, resolve_ec.message()));
  if (results.empty()) co_return std::unexpected(fmt::format("Could not resolve {}", host));

  tcp::socket socket(executor);
  // Just the first resolved endpoint is tried.
  if (auto ec = co_await connect_within(socket, results.begin()->endpoint(), connect_limit)) {
    co_return std::unexpected(fmt::format("Could not connect to {}:{}: {}", host, port, ec.message()));
  }
  std::string text;
  std::array<char, nmea_read_size> buffer;
  // Both limits are tested between reads, so a read begun just before the deadline may still run
  // for its own limit: a 5000 ms window can last about 6500 ms.
  while (Clock::now() < deadline && text.size() < nmea_sample_cap) {
    auto [ec, n] = co_await read_some_within(socket, asio::buffer(buffer), read_limit);
    // A feed that closes ends the sample normally, even with no text: the answer is then an empty
    // string, not an error.
    if (ec == asio::error::eof) break;
    if (ec) {
      // An error counts only while nothing has arrived; after that the text in hand is the answer.
      if (text.empty()) co_return std::unexpected(fmt::format("Read failed: {}", ec.message()));
      break;
    }
    text += common::decode_utf8_lossy(std::string_view(buffer.data(), n));
  }
  co_return text;
}

// Listens on all IPv4 interfaces. Silence is treated differently before and after the first text:
// before it, listening goes on until the deadline; after it, one failed or timed-out receive ends
// the sample.
asio::awaitable<Result> read_udp(std::uint16_t port, Clock::time_point deadline) {
  udp::socket socket(co_await asio::this_coro::executor);
  boost::system::error_code ec;
  socket.open(udp::v4(), ec);
  if (!ec) socket.bind(udp::endpoint(udp::v4(), port), ec);
  if (ec) co_return std::unexpected(fmt::format("Could not listen on UDP port {}: {}", port, ec.message()));

  std::string text;
  std::array<char, nmea_read_size> buffer;
  udp::endpoint sender;
  while (Clock::now() < deadline && text.size() < nmea_sample_cap) {
    auto [receive_ec, n] = co_await receive_within(socket, asio::buffer(buffer), sender, read_limit);
    if (receive_ec) {
      if (text.empty()) continue;  // keep listening until the deadline
      break;
    }
    if (n > 0) text += common::decode_utf8_lossy(std::string_view(buffer.data(), n));
  }
  // Unlike TCP, an empty UDP sample is an error.
  if (text.empty()) co_return std::unexpected(fmt::format("No NMEA datagrams arrived on UDP port {}", port));
  co_return text;
}

}  // namespace

std::chrono::milliseconds nmea_read_window(std::optional<std::uint64_t> timeout_ms) {
  if (!timeout_ms) return std::chrono::milliseconds(5000);
  // Clamped while still unsigned 64-bit, so a huge value can't turn negative in the conversion:
  // 100 gives 500 and 60000 gives 15000.
  return std::chrono::milliseconds(std::clamp<std::uint64_t>(*timeout_ms, 500, 15'000));
}

asio::awaitable<Result> read_nmea_once(std::string protocol, std::string host, std::chrono::milliseconds window,
                                       std::uint16_t port) {
  // Resolving and connecting count against the window.
  const auto deadline = Clock::now() + window;
  if (protocol == "udp") co_return co_await read_udp(port, deadline);
  co_return co_await read_tcp(std::move(host), port, deadline);
}

asio::awaitable<Answer> read_nmea(NativeCall& call) {
  const CallArgs args(call);
  auto host = args.text("host");
  if (!host) co_return std::unexpected(host.error());
  auto port = args.u16("port");
  if (!port) co_return std::unexpected(port.error());
  auto protocol = args.text("protocol");
  if (!protocol) co_return std::unexpected(protocol.error());
  // Two layers: the outer one holds the error for a bad value, the inner optional is empty when
  // the argument is absent, which selects the default window.
  auto timeout_ms = args.optional_u64("timeoutMs");
  if (!timeout_ms) co_return std::unexpected(timeout_ms.error());

  auto text = co_await read_nmea_once(std::move(*protocol), std::move(*host), nmea_read_window(*timeout_ms), *port);
  if (!text) co_return std::unexpected(text.error());
  co_return Answer::value_type(std::move(*text));
}

}  // namespace app::native
