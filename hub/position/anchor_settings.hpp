#pragma once

// What the cloud asks the hub to watch: an anchor circle with an optional warn ring, a security
// zone, or both. The settings arrive as the watch object of a check-in answer and live only in
// memory: after a start the hub watches nothing until the cloud sends them again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json_fwd.hpp>

namespace hub {

struct AnchorWatchSettings {
  bool anchor_armed = false;
  double lat = 0;  // anchor point, degrees
  double lon = 0;
  double radiusM = 0;  // greater than 0 while the anchor is armed
  double warnM = 0;    // 0: no warn ring
  bool zone_armed = false;
  double zoneCy = 0;             // zone centre latitude, degrees
  double zoneCx = 0;             // zone centre longitude, degrees
  double zoneR = 0;              // greater than 0 while the zone is armed
  std::uint32_t zoneStreak = 3;  // outside fixes in a row before the zone alarm, at least 1
  std::uint64_t sig = 0;         // never 0 in settings in force
  std::uint64_t hbSec = 60;      // at least 10
  std::uint64_t sampleSec = 30;  // at least 5

  friend bool operator==(const AnchorWatchSettings&, const AnchorWatchSettings&) = default;
};

// The member `key` of a JSON object as a finite number: a JSON number, or a text whose trimmed
// content reads as one. Anything else, or a value that is not finite, gives none.
std::optional<double> settings_number(const nlohmann::json& object, std::string_view key);

enum class AnchorSettingsOutcome {
  unusable,  // ignored: the settings in force stay
  disarm,
  settings,
};

struct AnchorSettingsRead {
  AnchorSettingsOutcome outcome = AnchorSettingsOutcome::unusable;
  AnchorWatchSettings settings;  // meaningful for AnchorSettingsOutcome::settings only
};

// Reads the `anchor` member of a check-in answer.
AnchorSettingsRead parse_anchor_settings(const nlohmann::json& value);

// "watch: armed (sig 42, anchor radius 50m warn 0m, zone radius 200m streak 3)".
std::string watch_armed_line(const AnchorWatchSettings& settings);

struct PositionLiveState;

// Replaces the watch settings in force with what the cloud sent and aligns every device's watch
// state to the new signature. Call it with the live state locked; it returns the line to log,
// which the caller writes only after unlocking (no log write happens under the live-state lock).
std::optional<std::string> replace_watch_settings(PositionLiveState& live, const AnchorSettingsRead& read);

struct PositionContext;

// Applies the `anchor` member of a check-in answer, read with parse_anchor_settings, to the hub's
// live state; logs the change once the lock is released, then wakes the position source poll and
// the router poll so that both pick their pace for the new watch at once.
boost::asio::awaitable<void> apply_anchor_settings(PositionContext& ctx, AnchorSettingsRead read);

}  // namespace hub
