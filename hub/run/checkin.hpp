#pragma once

// The check-in: while the hub is registered it sends the cloud a keyframe (the hub's status, the
// routers' readings, the watched valves, the fresh positions, the sensors' latest readings) 45 s
// after start and then at the pace the watch sets, early when another part of the hub asks, and
// on a growing schedule after a failure. Each delivered batch moves the report baselines to what
// it carried and has its answer applied; a delivered check-in then flushes the report backlog and
// the sensor forward queue once.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "hub/cloud/modem_report.hpp"
#include "hub/cloud/report_item.hpp"
#include "hub/cloud/report_marks.hpp"
#include "hub/core/async_sync.hpp"
#include "hub/position/anchor_settings.hpp"

namespace hub {

struct HubContext;
struct HubConfig;
struct LiveState;

inline constexpr std::chrono::seconds first_checkin_delay{45};
inline constexpr std::int64_t min_checkin_spacing_ms = 5000;
inline constexpr std::uint64_t checkin_anchor_secs = 900;
inline constexpr std::uint64_t checkin_zone_secs = 3600;
inline constexpr std::uint64_t checkin_idle_secs = 10800;
inline constexpr std::uint64_t checkin_retry_secs = 60;
inline constexpr std::uint64_t checkin_retry_max_secs = 900;
inline constexpr std::size_t keyframe_chunk_items = 50;
inline constexpr std::int64_t fix_report_max_age_ms = 3'600'000;
inline constexpr std::int64_t heard_ago_max_secs = 604'800;
inline constexpr std::chrono::seconds checkin_http_timeout{20};

// What a delivered batch records for one of its items.
struct UplinkBaseline {
  std::string router_id;
  UplinkState uplink;
  std::uint64_t cellular_kb = 0;  // the traffic the item reported
};
struct ValveFlagsBaseline {
  std::string key;  // "lt_" and the valve id
  ValveFlags flags;
};
struct PositionBaseline {
  std::string device;
  double lat = 0;
  double lon = 0;
};
struct SensorValueBaseline {
  std::string key;  // the sensor device, "|" and the param name
  double value = 0;
};
using ReportBaseline = std::variant<UplinkBaseline, ValveFlagsBaseline, PositionBaseline, SensorValueBaseline>;

struct KeyframeEntry {
  ReportItem item;
  std::vector<ReportBaseline> baselines;
};

// The wait after a delivered check-in: 900 s with the anchor armed, 3600 s with only the zone
// armed, 10800 s without watch settings.
std::uint64_t checkin_cadence_secs(const std::optional<AnchorWatchSettings>& settings);

// The wait after the `failures`-th failure in a row: 60 s while the anchor is armed, else 60,
// 120, 240, 480, then 900 s.
std::uint64_t checkin_retry_wait_secs(std::uint32_t failures, const std::optional<AnchorWatchSettings>& settings);

// Registered: vid and token set and the hub enabled.
bool checkin_registered(const HubConfig& config);

// One baseline per param named exactly "tC", "rh" or "v" whose value reads as a number, in param
// order.
std::vector<SensorValueBaseline> sensor_baselines_from_params(std::string_view device, const ReportParamMap& params);

// The keyframe for `config`: the hub status first, then each reporting router's reading, each
// watched valve, each device's fix of the last hour that the cloud should see, and each sensor's
// latest reading. `now_ms` is read once by the caller.
boost::asio::awaitable<std::vector<KeyframeEntry>> build_keyframe(HubContext& ctx, const HubConfig& config,
                                                                  std::int64_t now_ms);

// Records the baselines of delivered entries, in order; call it with the live state locked.
void record_report_baselines(LiveState& live, const std::vector<KeyframeEntry>& entries);

// The waits of the loop, injectable so that tests run it on a clock of their own.
struct CheckinClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  // Until the deadline or the wake-up, whichever comes first.
  std::function<boost::asio::awaitable<WaitOutcome>(std::chrono::steady_clock::time_point, Notify&)> sleep_or_wake;
  // A plain sleep that no wake-up ends.
  std::function<boost::asio::awaitable<void>(std::chrono::steady_clock::duration)> sleep;
  // While the hub is not registered: until hub.json changes (as the subscriber sees it) or the
  // wake-up comes, with no timer.
  std::function<boost::asio::awaitable<WaitOutcome>(WatchSignal::Subscriber&, Notify&)> wait_for_config;
};

CheckinClock steady_checkin_clock();

// Runs for the life of the run time; started first by the hub run.
boost::asio::awaitable<void> checkin_loop(std::shared_ptr<HubContext> ctx);
boost::asio::awaitable<void> checkin_loop_on(std::shared_ptr<HubContext> ctx, CheckinClock clock);

}  // namespace hub
