#include "hub/position/gps_kinds.hpp"
#include "hub/position/gps_poll_rules.hpp"

// An NMEA 0183 feed from the navigation system, over TCP or UDP.

namespace hub {

namespace {

boost::asio::awaitable<std::expected<NmeaFix, std::string>> read_nmea_source(const GpsConfig& source,
                                                                             const GpsReadTools& tools) {
  const std::uint16_t port = source.port == 0 ? nmea_default_port : source.port;
  if (gps_protocol_is_udp(source.protocol)) co_return co_await read_nmea_udp_fix(port, tools.timing);
  co_return co_await read_nmea_tcp_fix(source.host, port, tools.timing);
}

}  // namespace

constinit const GpsSourceKind nmea_gps_kind{"nmea", nmea_default_port, true, read_nmea_source};

}  // namespace hub
