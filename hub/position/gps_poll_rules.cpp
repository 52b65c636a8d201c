/*
 * Holds the decisions of the position poll that need no I/O: whether a source can be read, how
 * long to pause, and which results are worth a log line. GpsPollMemory carries state between
 * polls; failed and fixed both go through follow first, so a source with a new kind, host, port or
 * protocol does not inherit the old one's failures.
 */
#include "hub/position/gps_poll_rules.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "hub/core/text.hpp"
#include "hub/position/gps_kinds.hpp"

namespace hub {

namespace {

bool is_nmea(const GpsConfig& source) {
  return gps_kind_is_feed(source.kind);
}

}  // namespace

bool gps_source_usable(const GpsConfig& source) {
  return !source.host.empty() && source.enabled && !source.devId.empty();
}

bool gps_protocol_is_udp(std::string_view protocol) {
  return ascii_iequal(protocol, "udp");
}

std::string cradlepoint_gps_base_url(std::string_view host, std::uint16_t port) {
  if (port == 0) port = cradlepoint_gps_default_port;
  // Only 443 selects https, and 80 and 443 are left out of the URL; port 8443 gives http with the
  // port written out.
  const std::string_view scheme = port == 443 ? "https" : "http";
  if (port == 443 || port == 80) return fmt::format("{}://{}", scheme, host);
  return fmt::format("{}://{}:{}", scheme, host, port);
}

std::chrono::seconds nmea_backoff(std::uint32_t failures) {
  // Failures 1, 2 and 3 wait 5, 10 and 20 seconds, and from the seventh (320) the limit of 300
  // holds. Capping the doublings at 16 keeps the shift within 64 bits.
  const std::uint32_t doublings = std::min<std::uint32_t>(failures == 0 ? 0 : failures - 1, 16);
  return std::chrono::seconds(std::min<std::uint64_t>(5ull << doublings, 300));
}

std::chrono::seconds gps_poll_pause(const GpsCadence& c) {
  using std::chrono::seconds;
  // The first match wins, so a live listener outranks a lease and a lease outranks the watch.
  if (c.live_listeners > 0) return c.nmea ? seconds(1) : seconds(10);
  if (c.watch_lease_until_ms > c.now_ms) return c.nmea ? seconds(10) : seconds(30);
  if (c.watching) return seconds(30);
  return seconds(60);
}

void GpsPollMemory::forget() {
  last_error_.reset();
  failures_ = 0;
}

void GpsPollMemory::follow(const GpsConfig& source) {
  SourceKey key{source.kind, source.host, source.port, source.protocol};
  if (source_ == key) return;
  forget();
  source_ = std::move(key);
}

GpsPollMemory::Failure GpsPollMemory::failed(const GpsConfig& source, std::string_view text) {
  follow(source);
  Failure out;
  if (is_nmea(source)) {
    // Stops at the maximum, since wrapping to 0 would log the same outage a second time.
    if (failures_ < std::numeric_limits<std::uint32_t>::max()) ++failures_;
    if (failures_ == 1) {
      out.log_text = fmt::format(
          "gps: {} - the GPS source is not answering ({}); normal while the navigation system is off - the hub keeps "
          "checking in the background",
          source.host, text);
    }
    out.backoff = nmea_backoff(failures_);
    return out;
  }
  // An unset last_error_ differs from every text, so the first failure is logged.
  if (last_error_ != text) {
    out.log_text = fmt::format("gps: {} - {}", source.host, text);
    last_error_ = std::string(text);
  }
  return out;
}

std::optional<std::string> GpsPollMemory::fixed(const GpsConfig& source) {
  follow(source);
  std::optional<std::string> line;
  if (is_nmea(source)) {
    if (failures_ != 0) line = fmt::format("gps: {} - the GPS source is answering again; fix acquired", source.host);
    failures_ = 0;
    return line;
  }
  if (last_error_) line = fmt::format("gps: {} - fix acquired", source.host);
  last_error_.reset();
  return line;
}

std::vector<std::string> gps_device_ids(const HubConfig& config) {
  std::vector<std::string> ids;
  const auto& gps = config.gps;
  if (!gps.host.empty() && gps.enabled && !gps.devId.empty()) ids.push_back(gps.devId);
  for (const auto& router : config.routers) {
    if (!router.gpsEnabled || !router.enabled || router.gpsDevId.empty()) continue;
    // A device shared by routers or with the position source is listed once.
    if (std::find(ids.begin(), ids.end(), router.gpsDevId) == ids.end()) ids.push_back(router.gpsDevId);
  }
  return ids;
}

}  // namespace hub
