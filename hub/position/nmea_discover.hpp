#pragma once

// NMEA source discovery: on request the hub listens on the UDP ports where chart plotters
// broadcast NMEA and probes the TCP ports of every host of its private /24s, and answers with the
// feeds it found. Nothing is stored; the member picks a source and configures it afterwards.

#include <chrono>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "hub/position/nmea_samples.hpp"
#include "hub/position/nmea_tcp_probe.hpp"
#include "hub/position/nmea_udp_listen.hpp"

namespace hub {

struct NmeaProbeResults {
  TcpHalfResult tcp;
  UdpHalfResult udp;
};

// The TCP half and the UDP half of one discovery, run at once; both results.
boost::asio::awaitable<NmeaProbeResults> join_nmea_probes(std::vector<ProbeTarget> targets,
                                                          std::chrono::steady_clock::time_point start,
                                                          NeighbourReader read_neighbours);

// One whole discovery over the hub's own LAN addresses and the kernel's neighbour table, with its
// three log lines; never fails. Returns shortly after start + 11.5 s at the latest.
boost::asio::awaitable<NmeaDiscoveryResult> discover_nmea_sources();

}  // namespace hub
