#pragma once

// Sensor webhook reports and the rules about them: which event names are alarms and which are
// measurements, the unit a measurement carries, and the per-sensor filter that decides whether a
// measurement is worth sending.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hub/cloud/report_alarms.hpp"
#include "hub/cloud/report_marks.hpp"

namespace hub {

// One webhook report as the sensor route reads it from the query.
struct SensorEvent {
  std::string vid;
  std::string event;                                        // "sensor alert" when the sensor sent none
  std::string device;                                       // "unknown" when the sensor sent none
  std::string k;                                            // the webhook secret the sensor sent
  std::vector<std::pair<std::string, std::string>> params;  // every other pair, in the order received
  bool operator==(const SensorEvent&) const = default;
};

// A report waiting in the sensor forward queue.
struct QueuedSensorEvent {
  SensorEvent event;
  std::int64_t received_ms = 0;  // when it was queued
  std::uint32_t attempts = 0;    // tries so far
  std::string alarm_id{};        // the flood it belongs to (a wet report, an all-clear)
  bool durable = false;          // on disk until the cloud had it (every report but a measurement)
  bool sending = false;          // a drain is trying it (it stays queued, and on disk, meanwhile)
  bool operator==(const QueuedSensorEvent&) const = default;
};

// "x.measurement", "x_change" and the like: the word after "." or "_", with something before it.
bool is_measurement_event(std::string_view event);

enum class MeasurementKind : std::uint8_t { dc_volts = 0, mains_volts = 1, temperature = 2, humidity = 3, other = 4 };

struct MeasurementUnit {
  MeasurementKind kind = MeasurementKind::other;
  std::string_view unit;  // the param key that carries the value; empty for other
};

MeasurementUnit measurement_kind(std::string_view event);

inline constexpr double measurement_epsilon = 1e-9;

// Whether the value is worth reporting; updates the mark's flags and mains state (the caller sets
// last_value and direction of a reported value).
bool should_report_measurement(SensorValueMark& mark, MeasurementKind kind, double value);

}  // namespace hub
