#pragma once

// Every position fix of every device passes through one evaluation: the fix is stored under its
// device id, judged against the watch settings, published as the live fix, and turned into log
// lines and report items for the cloud.
//
// The core works on the position part of the live state alone and returns what is to be logged
// and reported, so that the caller can do the slow part (log writes, the report backlog, sending)
// after it has released the live-state lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "hub/position/anchor_judgement.hpp"
#include "hub/position/nmea_fix.hpp"
#include "hub/position/position_live.hpp"

namespace hub {

// One watch event as the log and the cloud get it.
struct WatchEventReport {
  std::string log_text;  // "watch: D - anchor.motion (dist=71 limit=50 lat=… lon=…)"
  std::string event;
  ReportParams params;  // the event's params followed by anchorsig
};

// What one evaluation leaves to do after the unlock, in this order: the underway line, the
// position sample, then each event's log line and report item.
struct FixEvaluation {
  std::optional<std::string> underway_log_text;  // "gps: D - underway" or "gps: D - stopped (no longer underway)"
  std::optional<ReportParams> sample_params;     // a "gps.measurement" item
  std::vector<WatchEventReport> events;
  // The device began or stopped dragging (beyond the anchor radius on two fixes or more in a
  // row), which sets the watch heartbeat's spacing.
  bool dragging_changed = false;

  bool queues_reports() const { return sample_params || !events.empty(); }
};

// Whether a device's watch state finds the vessel dragging: its last fix judged with the anchor
// armed, and the drag raised and not ended since.
bool watch_state_dragging(const AnchorWatchState& state);

// "underway", "anchor", "zone" or "unarmed".
std::string watch_mode(const AnchorWatchState& state, const std::optional<AnchorWatchSettings>& settings);

// What the watch makes of a fix: one it counts (its streaks, samples and events), or one only
// shown, judged as it would be but leaving the watch's memory as it was.
enum class FixUse { counted, shown };

// Stores, judges and publishes one fix of a device; call it with the live state locked.
// `now_ms` is the evaluation time, `lease_live` whether a live-watch lease is running. A fix only
// shown gives an empty evaluation.
FixEvaluation record_position_fix(PositionLiveState& live, std::string_view device_id, const NmeaFix& fix,
                                  std::int64_t now_ms, bool lease_live, FixUse use = FixUse::counted);

// The watch asks for a faster pace for this device: the anchor is armed in the settings, or the
// device was last judged with the anchor armed or under way.
bool position_watched(const PositionLiveState& live, std::string_view device_id);

struct PositionContext;

// The evaluation of one fix in the running hub: records it with the live state locked, then,
// unlocked, wakes the live-position waiters, logs, queues the sample and the watch events for the
// cloud and starts the report sender on them without waiting for it. The time comes from the
// context's wall clock. The caller waits for it. `ctx` must be shared (made with make_shared).
boost::asio::awaitable<void> evaluate_anchor_watch(PositionContext& ctx, std::string device_id, NmeaFix fix,
                                                   FixUse use = FixUse::counted);

}  // namespace hub
