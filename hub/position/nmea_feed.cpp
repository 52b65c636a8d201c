/*
 * Gets a position fix from an NMEA feed over TCP or UDP, either in one shot or from a connection
 * held open between calls. Received bytes go to a text object, which cuts them into lines for a
 * cycle reader; the first finished fix ends the call. When the listen time or the stream ends
 * first, a fix the text still holds is used, otherwise a failure text tells silence from NMEA
 * without a fix. A held feed keeps its socket, partial text and watchdog between successful calls,
 * and drops them all on a failure or when a call runs out.
 */
#include "hub/position/nmea_feed.hpp"

#include <array>
#include <memory>
#include <optional>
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

// One datagram must fit: what exceeds the buffer is dropped by the kernel, not delivered with the
// next receive.
constexpr std::size_t udp_buffer_bytes = 4'096;
// Must not exceed udp_buffer_bytes, because the held feed reads TCP into the buffer of that size.
constexpr std::size_t tcp_read_bytes = 2'048;

long long whole_seconds(std::chrono::milliseconds d) {
  // Rounds down: 1500 ms is reported as 1 s, and 999 ms as 0 s.
  return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

}  // namespace

namespace {

// Every line of the text through the reader; the newest fix they finished.
std::optional<NmeaFix> read_lines(NmeaCycleReader& reader, std::string_view text) {
  std::optional<NmeaFix> finished;
  for (const auto piece : split_line_breaks(text)) {
    // Reading goes on after a fix, so the reader has seen the whole text and a later fix replaces
    // an earlier one.
    if (auto fix = reader.add_line(piece)) finished = fix;
  }
  return finished;
}

}  // namespace

// Each datagram is split on its own, with no partial line carried over, but the reader stays the
// same, so its state spans datagrams. Even an empty datagram counts as received.
std::optional<NmeaFix> NmeaDatagramText::add(std::string_view datagram) {
  received_ = true;
  return read_lines(reader_, common::decode_utf8_lossy(datagram));
}

// Only complete lines are read; the rest waits for the next bytes. After "A\r\nB" the reader gets
// "A" and "B" stays in bytes_ until its line end arrives.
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
  // Only text without a line end is left here. Dropping its oldest part keeps a peer that never
  // ends a line from growing the buffer without bound.
  if (bytes_.size() > nmea_text_limit) bytes_.erase(0, nmea_text_cut);
  return fix;
}

namespace {

// The failure texts, the same for a one-shot read and a feed held open.

std::string tcp_connect_failure(const std::string& host, std::uint16_t port, const TcpConnectError& error,
                                const NmeaFeedTiming& timing) {
  if (error.timed_out)
    return fmt::format("{}:{} did not answer within {} s", host, port, whole_seconds(timing.connect));
  return fmt::format("{}:{} refused the connection ({})", host, port, error.ec.message());
}

std::string tcp_read_failure(const std::string& host, std::uint16_t port, const boost::system::error_code& ec) {
  return fmt::format("reading from {}:{} failed ({})", host, port, ec.message());
}

// `received` separates a silent peer from one that sends but has given no usable position.
std::string tcp_no_fix(const std::string& host, std::uint16_t port, bool received, const NmeaFeedTiming& timing) {
  if (received) return fmt::format("{}:{} sends NMEA but no valid fix yet (receiver still acquiring?)", host, port);
  return fmt::format("connected to {}:{} but no NMEA sentences arrived in {} s", host, port,
                     whole_seconds(timing.listen));
}

// A plain bind, without address reuse: a feed's port held by another program is refused.
std::optional<std::string> bind_feed_udp(udp::socket& socket, std::uint16_t port) {
  boost::system::error_code ec;
  socket.open(udp::v4(), ec);
  // Each step runs only if the one before worked, so `ec` holds the first failure. An empty return
  // value means the port is bound.
  if (!ec) socket.bind(udp::endpoint(asio::ip::address_v4::any(), port), ec);
  if (ec == asio::error::address_in_use) {
    return fmt::format(
        "UDP port {} is in use by another program on this computer (a chart plotter?) — the hub will not share a "
        "navigation feed's port; send the feed to a different port for the hub",
        port);
  }
  if (ec) return fmt::format("cannot listen on UDP port {} ({})", port, ec.message());
  return std::nullopt;
}

std::string udp_receive_failure(std::uint16_t port, const boost::system::error_code& ec) {
  return fmt::format("receiving on UDP port {} failed ({})", port, ec.message());
}

std::string udp_no_fix(std::uint16_t port, bool received, const NmeaFeedTiming& timing) {
  if (received) {
    return fmt::format("the UDP feed on port {} sends NMEA but no valid fix yet (receiver still acquiring?)", port);
  }
  return fmt::format("no NMEA datagrams arrived on UDP port {} in {} s (is the feed pointed at this hub?)", port,
                     whole_seconds(timing.listen));
}

}  // namespace

asio::awaitable<std::expected<NmeaFix, std::string>> read_nmea_tcp_fix(std::string host, std::uint16_t port,
                                                                       NmeaFeedTiming timing) {
  // Connecting and listening have separate limits: the listen time starts only once connected, so
  // with 5 s and 10 s a call can last 15 s.
  auto connected = co_await connect_tcp_before(host, port, std::chrono::steady_clock::now() + timing.connect);
  if (!connected) co_return std::unexpected(tcp_connect_failure(host, port, connected.error(), timing));
  tcp::socket socket = std::move(*connected);
  asio::steady_timer deadline(socket.get_executor(), timing.listen);
  NmeaStreamText text;
  std::array<char, tcp_read_bytes> buffer;
  for (;;) {
    // Whichever finishes first cancels the other; index 1 is the timer. Errors come back as
    // values, so a failed read ends the wait instead of throwing.
    auto step = co_await (socket.async_read_some(asio::buffer(buffer), use_tuple) || deadline.async_wait(use_tuple));
    if (step.index() == 1) break;
    const auto [ec, n] = std::get<0>(step);
    // A feed may send its lines and close, so the end of the stream is no failure in itself; what
    // was read is still judged below.
    if (ec == asio::error::eof) break;
    if (ec) co_return std::unexpected(tcp_read_failure(host, port, ec));
    if (auto fix = text.add(std::string_view(buffer.data(), n))) co_return *fix;
  }
  // Reached at the deadline or the end of the stream: a fix the text already holds is better than
  // a failure.
  if (auto fix = text.latest()) co_return *fix;
  co_return std::unexpected(tcp_no_fix(host, port, text.received(), timing));
}

asio::awaitable<std::expected<NmeaFix, std::string>> read_nmea_udp_fix(std::uint16_t port, NmeaFeedTiming timing) {
  auto ex = co_await asio::this_coro::executor;
  udp::socket socket(ex);
  // The port is bound for this call only; datagrams sent between two calls are not queued for the
  // next one.
  if (auto failure = bind_feed_udp(socket, port)) co_return std::unexpected(std::move(*failure));

  asio::steady_timer deadline(ex, timing.listen);
  NmeaDatagramText text;
  std::array<char, udp_buffer_bytes> buffer;
  for (;;) {
    auto step = co_await (socket.async_receive(asio::buffer(buffer), use_tuple) || deadline.async_wait(use_tuple));
    if (step.index() == 1) break;
    const auto [rec, n] = std::get<0>(step);
    if (rec) co_return std::unexpected(udp_receive_failure(port, rec));
    if (auto fix = text.add(std::string_view(buffer.data(), n))) co_return *fix;
  }
  if (auto fix = text.latest()) co_return *fix;
  co_return std::unexpected(udp_no_fix(port, text.received(), timing));
}

// The open feed: its socket, the sentences read so far, and a watchdog that ends a read once the
// listen time of the current call is over. The watchdog fires at most once per listen time, however
// many sentences come: each call only moves the end it checks against.
struct HeldNmeaFeed::Open : std::enable_shared_from_this<HeldNmeaFeed::Open> {
  // Must be owned by a shared_ptr before arm() is called, which takes a weak pointer to itself.
  explicit Open(const asio::any_io_executor& ex) : executor(ex), tcp_socket(ex), udp_socket(ex), watchdog(ex) {}

  // The weak pointer keeps a pending timer from holding a closed feed's sockets open. With a
  // listen time of 10 s, a call at 0 s arms for 10 s; a call at 1 s only moves window_end to 11 s.
  // The timer fires at 10 s, finds the end not reached and arms itself again for 11 s.
  void arm() {
    armed = true;
    // Setting a new expiry cancels a wait still pending, whose handler then leaves through its
    // error check.
    watchdog.expires_at(window_end);
    watchdog.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
      const auto self = weak.lock();
      if (!self || ec) return;  // gone, or set again for a nearer end
      self->armed = false;
      if (std::chrono::steady_clock::now() < self->window_end) {
        self->arm();
        return;
      }
      // Set before the cancels, so the aborted read can tell the end of the listen time from
      // another abort. Cancelling the socket that was never opened only gives an error, which is
      // ignored.
      self->expired = true;
      boost::system::error_code ignored;
      self->tcp_socket.cancel(ignored);
      self->udp_socket.cancel(ignored);
    });
  }

  NmeaFeedAddress address;
  asio::any_io_executor executor;
  tcp::socket tcp_socket;
  udp::socket udp_socket;
  NmeaStreamText stream;
  NmeaDatagramText datagrams;
  asio::steady_timer watchdog;
  std::chrono::steady_clock::time_point window_end;
  // True while a timer wait is outstanding, which may outlast the call that started it.
  bool armed = false;
  bool expired = false;
  std::array<char, udp_buffer_bytes> buffer{};
};

HeldNmeaFeed::HeldNmeaFeed() = default;
HeldNmeaFeed::~HeldNmeaFeed() = default;

// Compares addresses only; a peer that has since hung up is noticed by the next read.
bool HeldNmeaFeed::open_to(const NmeaFeedAddress& address) const {
  return open_ && open_->address == address;
}

// Drops this object's reference only. A next_fix() in progress holds its own, so the sockets live
// until it lets go.
void HeldNmeaFeed::close() {
  open_.reset();
}

asio::awaitable<std::expected<NmeaFix, std::string>> HeldNmeaFeed::next_fix(NmeaFeedAddress address,
                                                                            NmeaFeedTiming timing) {
  const auto executor = co_await asio::this_coro::executor;
  // The sockets and the timer belong to the executor they were opened on, so a call from another
  // one has to open afresh.
  if (open_ && (open_->address != address || open_->executor != executor)) close();
  const bool opening = !open_;
  if (opening) {
    // Becomes open_ only once it is bound or connected, so a failed opening leaves nothing held.
    auto fresh = std::make_shared<Open>(executor);
    fresh->address = address;
    if (address.udp) {
      if (auto failure = bind_feed_udp(fresh->udp_socket, address.port)) co_return std::unexpected(std::move(*failure));
    } else {
      auto connected =
          co_await connect_tcp_before(address.host, address.port, std::chrono::steady_clock::now() + timing.connect);
      if (!connected)
        co_return std::unexpected(tcp_connect_failure(address.host, address.port, connected.error(), timing));
      fresh->tcp_socket = std::move(*connected);
    }
    open_ = std::move(fresh);
  }
  // Keeps the feed alive through the waits below and past close(), so `o` stays valid to the end.
  const std::shared_ptr<Open> open = open_;
  Open& o = *open;
  o.window_end = std::chrono::steady_clock::now() + timing.listen;
  // The watchdog may have fired between two calls; without this reset the new call would end
  // before its first read.
  o.expired = false;
  // A timer set for an earlier moment renews itself, but one set for later must be brought
  // forward: with 10 s armed, a call at 1 s that listens for 2 s has to end at 3 s.
  if (!o.armed || o.watchdog.expiry() > o.window_end) o.arm();
  bool received = false;  // in this call
  for (;;) {
    // The watchdog can fire while no read is pending, and its cancel then has no effect. Without
    // this check the next read would have nothing to end it.
    if (o.expired) break;
    if (address.udp) {
      const auto [ec, n] = co_await o.udp_socket.async_receive(asio::buffer(o.buffer), use_tuple);
      if (ec == asio::error::operation_aborted && o.expired) break;
      if (ec) {
        close();
        co_return std::unexpected(udp_receive_failure(address.port, ec));
      }
      received = true;
      // Returning here leaves the feed open, so the next call goes on with the same socket and
      // partial text.
      if (auto fix = o.datagrams.add(std::string_view(o.buffer.data(), n))) co_return *fix;
    } else {
      const auto [ec, n] =
          co_await o.tcp_socket.async_read_some(asio::buffer(o.buffer.data(), tcp_read_bytes), use_tuple);
      if (ec == asio::error::operation_aborted && o.expired) break;
      if (ec == asio::error::eof) {
        // A feed that closes after each cycle, or restarted, between two calls: it is opened
        // afresh once, as a one-shot read would open it.
        if (!opening && !received) {
          close();
          co_return co_await next_fix(std::move(address), timing);
        }
        break;
      }
      if (ec) {
        close();
        co_return std::unexpected(tcp_read_failure(address.host, address.port, ec));
      }
      received = received || n > 0;
      if (auto fix = o.stream.add(std::string_view(o.buffer.data(), n))) co_return *fix;
    }
  }
  // Taken before the feed is dropped. The feed closes even when this yields a fix, so the next
  // call opens afresh.
  auto last = address.udp ? o.datagrams.take_unhanded() : o.stream.take_unhanded();
  close();
  if (last) co_return *last;
  if (address.udp) co_return std::unexpected(udp_no_fix(address.port, received, timing));
  co_return std::unexpected(tcp_no_fix(address.host, address.port, received, timing));
}

// Unlike bind_feed_udp, this shares the port with programs that also allow address reuse; one that
// holds it without the option still makes the bind fail.
std::expected<udp::socket, boost::system::error_code> bind_udp_socket(const asio::any_io_executor& executor,
                                                                      std::uint16_t port) {
  udp::socket socket(executor);
  boost::system::error_code ec;
  socket.open(udp::v4(), ec);
  // Has to be set before the bind, which is where the kernel decides on sharing.
  if (!ec) socket.set_option(udp::socket::reuse_address(true), ec);
  if (!ec) {
    boost::system::error_code ignored;
    // Permission to broadcast matters for sending, not for receiving, so a failure here does not
    // stop the bind.
    socket.set_option(udp::socket::broadcast(true), ignored);
    socket.non_blocking(true, ec);
  }
  if (!ec) socket.bind(udp::endpoint(asio::ip::address_v4::any(), port), ec);
  if (ec) {
    // A separate error code, so closing cannot overwrite the cause returned to the caller.
    boost::system::error_code ignored;
    socket.close(ignored);
    return std::unexpected(ec);
  }
  return socket;
}

}  // namespace hub
