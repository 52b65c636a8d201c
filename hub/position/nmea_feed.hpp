#pragma once

// Reading one fix from an NMEA 0183 feed on the LAN, over TCP or UDP, within fixed time limits;
// and the UDP socket that listens for NMEA datagrams.
//
// What is gathered from a feed is held only for one read and is bounded: the sentences are read
// as their lines end, and an unfinished line is cut back once it grows past 65,536 bytes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/system/error_code.hpp>

#include "hub/position/nmea.hpp"
#include "hub/position/nmea_fix.hpp"

namespace hub {

inline constexpr std::uint16_t nmea_default_port = 10110;
inline constexpr std::size_t nmea_text_limit = 65'536;  // cut back once the text grows past this
inline constexpr std::size_t nmea_text_cut = 32'768;    // bytes dropped from the front then

struct NmeaFeedTiming {
  std::chrono::milliseconds connect{5'000};  // TCP connection, name resolution included
  std::chrono::milliseconds listen{8'000};   // receiving, from connection or bind on
};

// The sentences of received datagrams, each datagram decoded as UTF-8 (invalid bytes replaced)
// and read as whole lines. `add` gives the fix of a receiver cycle that the datagram finished, if
// any; `latest` the newest fix read, finished or not.
class NmeaDatagramText {
 public:
  std::optional<NmeaFix> add(std::string_view datagram);
  std::optional<NmeaFix> latest() const { return reader_.latest(); }
  std::optional<NmeaFix> take_unhanded() { return reader_.take_unhanded(); }
  bool received() const { return received_; }

 private:
  NmeaCycleReader reader_;
  bool received_ = false;
};

// The bytes read from a stream, read line by line as their line ends arrive, so a sentence still
// on its way is never taken for a broken one. Only the unfinished line is kept; once it reaches
// 65,537 bytes, its oldest 32,768 bytes are dropped. `add` gives the fix of a receiver cycle that
// the bytes finished, if any; `latest` the newest fix read, finished or not.
class NmeaStreamText {
 public:
  std::optional<NmeaFix> add(std::string_view bytes);
  std::optional<NmeaFix> latest() const { return reader_.latest(); }
  std::optional<NmeaFix> take_unhanded() { return reader_.take_unhanded(); }
  bool received() const { return received_; }
  const std::string& bytes() const { return bytes_; }

 private:
  NmeaCycleReader reader_;
  std::string bytes_;
  bool received_ = false;
};

// Connects to host:port (a name or an address) and reads until the sentences finish the fix of
// one receiver cycle; when the feed closes or the time is up first, the newest fix read counts.
// The error is the sentence the position poll logs.
boost::asio::awaitable<std::expected<NmeaFix, std::string>> read_nmea_tcp_fix(std::string host, std::uint16_t port,
                                                                              NmeaFeedTiming timing = {});

// Binds UDP 0.0.0.0:port without address reuse (a feed's port held by another program is refused,
// not shared) and receives datagrams until they finish the fix of one receiver cycle; when the
// time is up first, the newest fix read counts.
boost::asio::awaitable<std::expected<NmeaFix, std::string>> read_nmea_udp_fix(std::uint16_t port,
                                                                              NmeaFeedTiming timing = {});

// Where a feed is read from: a TCP connection to host:port, or UDP datagrams on 0.0.0.0:port.
struct NmeaFeedAddress {
  std::string host;
  std::uint16_t port = nmea_default_port;
  bool udp = false;
  bool operator==(const NmeaFeedAddress&) const = default;
};

// A feed held open while members watch the live position: one connection (or one bound UDP
// socket, without address reuse, as the one-shot read binds it), read as the sentences come. Each
// call gives the fix of the next receiver cycle the feed finishes, within the listen time from the
// call on (the connection's first call also has the connect time before it). A call that ends
// without one gives the cycle in hand, when it has a fix not handed out yet, or the failure the
// one-shot reads give; either way the feed is closed then, as it is when it fails, and the next
// call opens it afresh. A connection the feed ends before a call has read anything from it (a
// feed that closes after each cycle, or restarted) is opened afresh once within that call. Used
// from one task at a time, on one executor.
class HeldNmeaFeed {
 public:
  HeldNmeaFeed();
  ~HeldNmeaFeed();
  HeldNmeaFeed(const HeldNmeaFeed&) = delete;
  HeldNmeaFeed& operator=(const HeldNmeaFeed&) = delete;

  // Whether it is open to `address`.
  bool open_to(const NmeaFeedAddress& address) const;

  boost::asio::awaitable<std::expected<NmeaFix, std::string>> next_fix(NmeaFeedAddress address,
                                                                       NmeaFeedTiming timing = {});

  void close();

 private:
  struct Open;
  std::shared_ptr<Open> open_;
};

// An IPv4 UDP socket on 0.0.0.0:port for listening to NMEA datagrams beside other listeners:
// address reuse and broadcast reception on, non-blocking. A failure to turn on broadcast is
// ignored; any other failure closes the socket and gives the system's error.
std::expected<boost::asio::ip::udp::socket, boost::system::error_code> bind_udp_socket(
    const boost::asio::any_io_executor& executor, std::uint16_t port);

}  // namespace hub
