/*
 * Reads one fix from an NMEA source over the transport its settings name, and gives the poller the
 * same address for holding the feed open.
 */
#include "hub/position/gps_kinds.hpp"
#include "hub/position/gps_poll_rules.hpp"

// An NMEA 0183 feed from the navigation system, over TCP or UDP.

namespace hub {

namespace {

NmeaFeedAddress nmea_feed_address(const GpsConfig& source) {
  return NmeaFeedAddress{source.host, source.port == 0 ? nmea_default_port : source.port,
                         gps_protocol_is_udp(source.protocol)};
}

boost::asio::awaitable<std::expected<NmeaFix, std::string>> read_nmea_source(const GpsConfig& source,
                                                                             const GpsReadTools& tools) {
  const auto address = nmea_feed_address(source);
  // The UDP read is given only the port; the host is used for TCP here.
  if (address.udp) co_return co_await read_nmea_udp_fix(address.port, tools.timing);
  co_return co_await read_nmea_tcp_fix(address.host, address.port, tools.timing);
}

}  // namespace

constinit const GpsSourceKind nmea_gps_kind{"nmea", nmea_default_port, true, read_nmea_source, nmea_feed_address};

}  // namespace hub
