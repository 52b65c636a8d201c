/*
 * Finds NMEA sources on the local network by listening on UDP ports and probing TCP targets at the
 * same time, then merges what both halves found into one sorted list. The TCP targets are worked
 * out from the machine's own LAN addresses before either half starts. One start time is taken
 * first and serves both the TCP half and the total duration logged at the end.
 */
#include "hub/position/nmea_discover.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "hub/core/hub_log.hpp"
#include "hub/net/lan_addresses.hpp"
#include "hub/position/nmea_neighbours.hpp"

namespace hub {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;

asio::awaitable<NmeaProbeResults> join_nmea_probes(std::vector<ProbeTarget> targets, Clock::time_point start,
                                                   NeighbourReader read_neighbours) {
  // The && operator runs both halves concurrently and resumes when both are done; if one throws,
  // the other is cancelled and the exception reaches the caller.
  auto [tcp, udp] = co_await (probe_tcp_half(std::move(targets), start, std::move(read_neighbours)) &&
                              collect_udp_listens(nmea_udp_discovery_ports, nmea_udp_listen_window));
  co_return NmeaProbeResults{std::move(tcp), std::move(udp)};
}

asio::awaitable<NmeaDiscoveryResult> discover_nmea_sources() {
  const auto start = Clock::now();
  const auto addresses = lan_ipv4_addresses();
  auto targets = nmea_tcp_targets(addresses, nmea_tcp_discovery_ports);
  // Logged before the probes start, because targets is moved away below.
  log_line(fmt::format("nmea discovery: listening on UDP [{}] for {} s and probing {} TCP targets",
                       fmt::join(nmea_udp_discovery_ports, ", "), nmea_udp_listen_window.count(), targets.size()));

  auto probes = co_await join_nmea_probes(std::move(targets), start, [] { return read_neighbour_table(); });
  log_line(fmt::format("nmea discovery: {} live neighbour(s), {} slow TCP target(s) retried", probes.tcp.neighbours,
                       probes.tcp.retried));

  NmeaDiscoveryResult result;
  result.sources = std::move(probes.udp.sources);
  for (auto& source : probes.tcp.sources) result.sources.push_back(std::move(source));
  // The sort is stable and UDP sources were put in first, so they stay ahead of TCP ones that
  // nmea_source_order ranks equal.
  std::stable_sort(result.sources.begin(), result.sources.end(), nmea_source_order);
  result.skipped = std::move(probes.udp.skipped);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  log_line(fmt::format("nmea discovery: found {} source(s), {} UDP port(s) skipped, in {} ms", result.sources.size(),
                       result.skipped.size(), took.count()));
  co_return result;
}

}  // namespace hub
