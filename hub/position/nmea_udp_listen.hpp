#pragma once

// The UDP half of NMEA source discovery: the hub listens for a while on the ports where chart
// plotters and multiplexers broadcast NMEA, and sums up what each sender sent on each port.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/system/error_code.hpp>

#include "hub/position/nmea_samples.hpp"

namespace hub {

inline constexpr std::uint16_t nmea_udp_discovery_ports[] = {10110, 2000, 60001, 1456, 2002};
inline constexpr std::chrono::seconds nmea_udp_listen_window{8};
inline constexpr std::size_t nmea_udp_buffer_bytes = 4'096;
inline constexpr std::size_t nmea_udp_stored_limit = 262'143;  // a datagram is kept while at most this is stored
inline constexpr std::size_t nmea_udp_group_limit = 65'535;    // a sender's text grows while at most this long
inline constexpr std::chrono::milliseconds nmea_udp_error_pause{20};

// One datagram that held at least one accepted NMEA line.
struct UdpSample {
  std::string sender;      // the sender's IP address, without port
  std::uint16_t port = 0;  // the hub's port it arrived on
  std::string text;        // the whole datagram, as valid UTF-8

  friend bool operator==(const UdpSample&, const UdpSample&) = default;
};

// Why a port could not be listened on: a port held by another program gets the sentence that
// says so (its TCP feed can still be found); any other error its own text.
std::string port_in_use_text(const boost::system::error_code& error);

// Whether a UDP socket of this very process is bound to `port`, from the kernel's socket tables:
// the position poll listens on its source's port without sharing it.
bool udp_port_held_by_this_process(std::uint16_t port);

// The error text of a port that could not be bound: the hub's own position source holding it is
// told as such, not as another program.
std::string skipped_port_text(const boost::system::error_code& error, std::uint16_t port);

// Listens on one bound socket for `window`, a task of its own; the datagrams with a valid line.
boost::asio::awaitable<std::vector<UdpSample>> nmea_udp_listen_task(boost::asio::ip::udp::socket socket,
                                                                    std::uint16_t port,
                                                                    std::chrono::milliseconds window);

// One source per sender and port, ordered by sender text and then port.
std::vector<NmeaSource> group_udp_samples(std::vector<UdpSample> samples);

struct UdpHalfResult {
  std::vector<NmeaSource> sources;
  std::vector<SkippedPort> skipped;  // in port order
};

// Binds every port (with address reuse), listens on those bound, and sums up what came.
boost::asio::awaitable<UdpHalfResult> collect_udp_listens(std::span<const std::uint16_t> ports,
                                                          std::chrono::milliseconds window);

}  // namespace hub
