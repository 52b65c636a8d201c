#pragma once

// The rules of the position source poll that need no network and no clock of their own: which
// source is read and how, how long to pause, and what a failure or a returning fix logs.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hub/core/config_records.hpp"
#include "hub/core/hub_config.hpp"

namespace hub {

inline constexpr std::uint16_t cradlepoint_gps_default_port = 443;

// A source is read only with a host, a device id and `enabled`.
bool gps_source_usable(const GpsConfig& source);

// UDP when the protocol is "udp" in any ASCII letter case; anything else, empty included, is TCP.
bool gps_protocol_is_udp(std::string_view protocol);

// "https://host" on port 443 (and 0), "http://host" on 80, "http://host:port" otherwise.
std::string cradlepoint_gps_base_url(std::string_view host, std::uint16_t port);

// The pause after a failed read of an NMEA source, by the length of the failure streak (1 and
// up): 5 s doubling to 300 s.
std::chrono::seconds nmea_backoff(std::uint32_t failures);

struct GpsCadence {
  bool nmea = true;                  // the source's kind is a feed ("nmea")
  std::uint64_t live_listeners = 0;  // live-position requests waiting now
  std::int64_t watch_lease_until_ms = 0;
  std::int64_t now_ms = 0;
  bool watching = false;  // anchor armed in the settings, or this device armed or underway
};

// The pause between polls when no back-off applies.
std::chrono::seconds gps_poll_pause(const GpsCadence& cadence);

// What the poll remembers between polls about failures, and the log lines they call for. The
// memory belongs to one source: a change of its kind, host, port or protocol starts it afresh, so
// a corrected host that still fails is announced (and backed off) as a new streak.
class GpsPollMemory {
 public:
  struct Failure {
    std::optional<std::string> log_text;
    std::optional<std::chrono::seconds> backoff;  // NMEA sources only
  };

  // An unusable source forgets every failure.
  void forget();

  Failure failed(const GpsConfig& source, std::string_view text);
  // The line a fix after failures logs, if any.
  std::optional<std::string> fixed(const GpsConfig& source);

  std::uint32_t nmea_failures() const { return failures_; }

 private:
  struct SourceKey {
    std::string kind;
    std::string host;
    std::uint16_t port = 0;
    std::string protocol;
    bool operator==(const SourceKey&) const = default;
  };
  // Forgets the failures of another source.
  void follow(const GpsConfig& source);

  std::optional<SourceKey> source_;
  std::optional<std::string> last_error_;  // of sources other than "nmea"
  std::uint32_t failures_ = 0;             // consecutive failed polls of an "nmea" source
};

// The distinct position device ids: the source's first (when it has a host, is enabled and has a
// devId), then each enabled GPS router's gpsDevId, in stored order.
std::vector<std::string> gps_device_ids(const HubConfig& config);

}  // namespace hub
