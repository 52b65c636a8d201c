#pragma once

// The position part of the hub's live state: the watch settings in force, each device's latest
// fix and watch memory, and the live fix that the live-position long poll serves. It sits behind
// the live-state lock; everything here is plain data.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "hub/position/anchor_judgement.hpp"
#include "hub/position/anchor_settings.hpp"
#include "hub/position/nmea_fix.hpp"

namespace hub {

struct DeviceFix {
  NmeaFix fix;
  std::int64_t at_ms = 0;  // when it was evaluated
  friend bool operator==(const DeviceFix&, const DeviceFix&) = default;
};

// The most recently evaluated fix of any device.
struct LiveFix {
  NmeaFix fix;
  std::optional<double> distance;  // metres from the anchor point or zone centre
  std::string device_id;
  std::string mode;  // "underway", "anchor", "zone" or "unarmed"
  std::int64_t at_ms = 0;
  bool unreliable = false;
  Inside inside = Inside::unknown;
  friend bool operator==(const LiveFix&, const LiveFix&) = default;
};

struct PositionLiveState {
  std::optional<AnchorWatchSettings> watch_settings;  // none: nothing is armed
  // Keyed by device id, compared byte for byte; entries are never removed.
  std::map<std::string, DeviceFix, std::less<>> device_fixes;
  std::map<std::string, AnchorWatchState, std::less<>> watch_states;
  std::optional<LiveFix> live_fix;
};

}  // namespace hub
