#pragma once

// The marks of what the hub last told the cloud of each valve and sensor, and each sensor's latest
// report: the report rules of the valves and sensors keep them, and the check-in's keyframe reads
// and renews them, under the position context's `live` mutex with the rest of the live records.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace hub {

// The flags of a valve measurement that decide whether an unchanged measurement is reported.
struct ValveFlags {
  std::optional<std::string> watering;
  std::optional<std::string> rf;
  std::optional<std::string> broken;
  std::optional<std::string> leak;
  std::optional<std::string> clog;
  std::optional<std::string> cutoff;
  bool operator==(const ValveFlags&) const = default;
};

enum class ValueDirection : std::uint8_t { none, up, down };
enum class MainsState : std::uint8_t { unknown, off, on };

// What was last reported of one value of one sensor.
struct SensorValueMark {
  std::optional<double> last_value;
  ValueDirection direction = ValueDirection::none;
  std::optional<bool> low_flag;    // DC volts low, or freezing
  std::optional<bool> alarm_flag;  // DC volts very low, or hot
  MainsState mains_state = MainsState::unknown;
  bool operator==(const SensorValueMark&) const = default;
};

// A sensor's latest report: its event and every param it sent, one value per key.
struct SensorReading {
  std::string event;
  std::map<std::string, std::string> params;
  std::int64_t heard_at_ms = 0;
};

}  // namespace hub
