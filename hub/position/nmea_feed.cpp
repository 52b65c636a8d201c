#include "hub/position/nmea_feed.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/utf8_text.hpp"
#include "hub/core/tcp_connect.hpp"
#include "hub/core/text.hpp"
#include "hub/core/use_tuple.hpp"

namespace hub {
namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;
using namespace asio::experimental::awaitable_operators;

namespace {

constexpr std::size_t udp_buffer_bytes = 4'096;
constexpr std::size_t tcp_read_bytes = 2'048;

long long whole_seconds(std::chrono::milliseconds d) {
  return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

}  // namespace

namespace {

// Every line of the text through the reader; the newest fix they finished.
std::optional<NmeaFix> read_lines(NmeaCycleReader& reader, std::string_view text) {
  std::optional<NmeaFix> finished;
  for (const auto piece : split_line_breaks(text)) {
    if (auto fix = reader.add_line(piece)) finished = fix;
  }
  return finished;
}

}  // namespace

std::optional<NmeaFix> NmeaDatagramText::add(std::string_view datagram) {
  received_ = true;
  return read_lines(reader_, common::decode_utf8_lossy(datagram));
}

std::optional<NmeaFix> NmeaStreamText::add(std::string_view bytes) {
  received_ = received_ || !bytes.empty();
  bytes_ += bytes;
  std::optional<NmeaFix> fix;
  // Line ends are single bytes, so the cut never splits a character.
  const auto line_end = bytes_.find_last_of("\r\n");
  if (line_end != std::string::npos) {
    fix = read_lines(reader_, common::decode_utf8_lossy(std::string_view(bytes_).substr(0, line_end + 1)));
    bytes_.erase(0, line_end + 1);
  }
  if (bytes_.size() > nmea_text_limit) bytes_.erase(0, nmea_text_cut);
  return fix;
}

asio::awaitable<std::expected<NmeaFix, std::string>> read_nmea_tcp_fix(std::string host, std::uint16_t port,
                                                                       NmeaFeedTiming timing) {
  auto connected = co_await connect_tcp_before(host, port, std::chrono::steady_clock::now() + timing.connect);
  if (!connected) {
    if (connected.error().timed_out) {
      co_return std::unexpected(
          fmt::format("{}:{} did not answer within {} s", host, port, whole_seconds(timing.connect)));
    }
    co_return std::unexpected(
        fmt::format("{}:{} refused the connection ({})", host, port, connected.error().ec.message()));
  }
  tcp::socket socket = std::move(*connected);
  asio::steady_timer deadline(socket.get_executor(), timing.listen);
  NmeaStreamText text;
  std::array<char, tcp_read_bytes> buffer;
  for (;;) {
    auto step = co_await (socket.async_read_some(asio::buffer(buffer), use_tuple) || deadline.async_wait(use_tuple));
    if (step.index() == 1) break;
    const auto [ec, n] = std::get<0>(step);
    if (ec == asio::error::eof) break;
    if (ec) co_return std::unexpected(fmt::format("reading from {}:{} failed ({})", host, port, ec.message()));
    if (auto fix = text.add(std::string_view(buffer.data(), n))) co_return *fix;
  }
  if (auto fix = text.latest()) co_return *fix;
  if (text.received()) {
    co_return std::unexpected(
        fmt::format("{}:{} sends NMEA but no valid fix yet (receiver still acquiring?)", host, port));
  }
  co_return std::unexpected(fmt::format("connected to {}:{} but no NMEA sentences arrived in {} s", host, port,
                                        whole_seconds(timing.listen)));
}

asio::awaitable<std::expected<NmeaFix, std::string>> read_nmea_udp_fix(std::uint16_t port, NmeaFeedTiming timing) {
  auto ex = co_await asio::this_coro::executor;
  udp::socket socket(ex);
  boost::system::error_code ec;
  socket.open(udp::v4(), ec);
  if (!ec) socket.bind(udp::endpoint(asio::ip::address_v4::any(), port), ec);
  if (ec == asio::error::address_in_use) {
    co_return std::unexpected(fmt::format(
        "UDP port {} is in use by another program on this computer (a chart plotter?) — the hub will not share a "
        "navigation feed's port; send the feed to a different port for the hub",
        port));
  }
  if (ec) co_return std::unexpected(fmt::format("cannot listen on UDP port {} ({})", port, ec.message()));

  asio::steady_timer deadline(ex, timing.listen);
  NmeaDatagramText text;
  std::array<char, udp_buffer_bytes> buffer;
  for (;;) {
    auto step = co_await (socket.async_receive(asio::buffer(buffer), use_tuple) || deadline.async_wait(use_tuple));
    if (step.index() == 1) break;
    const auto [rec, n] = std::get<0>(step);
    if (rec) co_return std::unexpected(fmt::format("receiving on UDP port {} failed ({})", port, rec.message()));
    if (auto fix = text.add(std::string_view(buffer.data(), n))) co_return *fix;
  }
  if (auto fix = text.latest()) co_return *fix;
  if (text.received()) {
    co_return std::unexpected(
        fmt::format("the UDP feed on port {} sends NMEA but no valid fix yet (receiver still acquiring?)", port));
  }
  co_return std::unexpected(
      fmt::format("no NMEA datagrams arrived on UDP port {} in {} s (is the feed pointed at this hub?)", port,
                  whole_seconds(timing.listen)));
}

std::expected<udp::socket, boost::system::error_code> bind_udp_socket(const asio::any_io_executor& executor,
                                                                      std::uint16_t port) {
  udp::socket socket(executor);
  boost::system::error_code ec;
  socket.open(udp::v4(), ec);
  if (!ec) socket.set_option(udp::socket::reuse_address(true), ec);
  if (!ec) {
    boost::system::error_code ignored;
    socket.set_option(udp::socket::broadcast(true), ignored);
    socket.non_blocking(true, ec);
  }
  if (!ec) socket.bind(udp::endpoint(asio::ip::address_v4::any(), port), ec);
  if (ec) {
    boost::system::error_code ignored;
    socket.close(ignored);
    return std::unexpected(ec);
  }
  return socket;
}

}  // namespace hub
