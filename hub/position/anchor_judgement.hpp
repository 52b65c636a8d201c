#pragma once

// The judgement of one position fix against the anchor circle, its warn ring, the security zone
// and the underway rule. Pure code: no clock, lock, log or I/O. The caller owns the state and
// turns the outcome into log lines and report items.
// The twin of app/web/alarms/anchor_watch/anchor_judgement.ts: both judge the anchor circle and its
// warn ring by one rule, tested from common/testdata/anchor_tracks.json (whole tracks, with the few
// differences meant between the two named there) and common/testdata/anchor_distance.json.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hub/position/anchor_settings.hpp"
#include "hub/position/nmea_fix.hpp"
#include "hub/position/position_params.hpp"

namespace hub {

struct GeoPoint {
  double lat = 0;
  double lon = 0;
  friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

struct JudgedFix {
  NmeaFix fix;
  double age = 0;  // seconds since the fix was taken
  friend bool operator==(const JudgedFix&, const JudgedFix&) = default;
};

struct StopReference {
  std::int64_t at_ms = 0;
  GeoPoint at;
  friend bool operator==(const StopReference&, const StopReference&) = default;
};

// The last fix against the anchor circle, else the zone; unknown while nothing is armed.
enum class Inside : std::uint8_t { outside = 0, inside = 1, unknown = 2 };

// One device's memory of the watch. A new state has every field none, false or 0.
struct AnchorWatchState {
  std::optional<GeoPoint> last_sample_position;  // set by the evaluation when a fix is a sample
  std::optional<StopReference> stop_reference;   // while underway: where and when last at rest
  bool last_sample_underway = false;
  std::int64_t last_sample_time = 0;
  std::optional<JudgedFix> last_fix;
  std::optional<double> distance;  // metres from the anchor point, else the zone centre
  std::int64_t judged_at = 0;
  bool unreliable = false;
  Inside inside = Inside::outside;
  std::uint64_t sig = 0;                   // signature of the settings this state is aligned to; 0 = none
  std::uint32_t anchor_streak = 0;         // trusted fixes in a row beyond the anchor radius
  std::uint32_t anchor_inside_streak = 0;  // trusted fixes in a row within it
  std::uint32_t warn_streak = 0;           // likewise for the warn ring
  std::uint32_t warn_inside_streak = 0;
  std::uint32_t zone_streak = 0;
  std::uint32_t underway_streak = 0;
  bool anchor_armed = false;
  bool anchor_alerted = false;  // the anchor is dragging: raised, and not back inside since
  bool warn_alerted = false;
  bool zone_alerted = false;
  bool disarm_pending = false;
  bool underway = false;

  friend bool operator==(const AnchorWatchState&, const AnchorWatchState&) = default;
};

struct WatchEvent {
  std::string name;  // "anchor.motion", "anchor.warn.motion" or "zone.motion"
  ReportParams params;
  friend bool operator==(const WatchEvent&, const WatchEvent&) = default;
};

enum class UnderwayChange { none, started, stopped };

struct JudgeOutcome {
  std::vector<WatchEvent> events;  // in the order raised
  bool sample = false;             // report this fix as a position sample
  UnderwayChange underway_change = UnderwayChange::none;
};

// Judges one fix; `state` is updated in place. `now_ms` is the judgement time (ms since the Unix
// epoch); `lease_live` says a live-watch lease is running, which makes every fix a sample.
JudgeOutcome judge_anchor_fix(AnchorWatchState& state, const std::optional<AnchorWatchSettings>& settings,
                              const JudgedFix& fix, std::int64_t now_ms, bool lease_live);

// Aligns a state to the settings in force: a new signature clears the alarms (not the underway
// state), and withdrawing the settings makes the next judgement a sample.
void apply_watch_signature(AnchorWatchState& state, bool anchor_armed, std::uint64_t sig);

// Haversine distance in metres on a sphere of diameter 12,742,000 m.
double distance_m(double lat1, double lon1, double lat2, double lon2);

// dist, limit (whole metres, the raw values without slack), lat, lon (six decimals).
ReportParams watch_event_params(double distance, double limit, const NmeaFix& fix);

// A value rounded to a whole number (halves away from zero) as report params write it: not a
// number prints 0, beyond the signed 64-bit range that range's end.
std::string rounded_whole_text(double value);

void push_anchor_event(std::vector<WatchEvent>& events, WatchEvent event);

}  // namespace hub
