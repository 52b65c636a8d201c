/*
 * Keeps each sensor's latest reading and the last reported value of each measurement in two
 * bounded tables, and decides from them whether a measurement is sent. keep_measurement holds the
 * live lock throughout and stores the reading before it looks up the mark, so the sensor is
 * already among the readings if a full mark table is cleared. A mark's key joins the tables:
 * device name, "|", unit.
 */
#include "hub/sensors/sensor_readings.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "hub/core/numbers.hpp"
#include "hub/core/text.hpp"
#include "hub/position/live_state.hpp"
#include "hub/sensors/sensors_context.hpp"

namespace hub {

namespace {

// Reads to the end so that the last of a repeated name wins, as it does in keep_sensor_reading.
std::optional<double> last_unit_value(const SensorEvent& event, std::string_view unit) {
  const std::string* last = nullptr;
  for (const auto& [key, value] : event.params) {
    if (key == unit) last = &value;
  }
  if (last == nullptr) return std::nullopt;
  return parse_float(trim_unicode(*last));
}

// The sensor of a mark's key: everything before its last "|" (a device name may hold one too).
std::string_view marked_sensor(std::string_view key) {
  // For "a|b|tC" this gives "a|b"; a key without "|" is returned whole.
  return key.substr(0, std::min(key.rfind('|'), key.size()));
}

}  // namespace

SensorValueMark& sensor_value_mark(LiveState& live, const std::string& key) {
  auto& marks = live.reported_sensor_values;
  if (const auto it = marks.find(key); it != marks.end()) return it->second;
  if (marks.size() >= sensor_marks_cap) {
    // Marks recorded for a sensor after it made room in the readings (a keyframe on its way).
    std::erase_if(marks, [&](const auto& mark) {
      return !live.latest_sensor_readings.contains(std::string(marked_sensor(mark.first)));
    });
  }
  return marks[key];
}

void keep_sensor_reading(LiveState& live, const SensorEvent& event, std::int64_t now) {
  auto& readings = live.latest_sensor_readings;
  if (!readings.contains(event.device) && readings.size() >= sensor_readings_cap) {
    // The sensor heard from longest ago makes room, with the marks of its values.
    auto oldest = readings.begin();
    for (auto it = readings.begin(); it != readings.end(); ++it) {
      // The strict comparison keeps the first one met among sensors heard at the same time.
      if (it->second.heard_at_ms < oldest->second.heard_at_ms) oldest = it;
    }
    const std::string prefix = oldest->first + "|";
    auto& marks = live.reported_sensor_values;
    for (auto it = marks.lower_bound(prefix); it != marks.end() && it->first.starts_with(prefix);) {
      // The prefix "a|" also fits "a|b|tC", which belongs to sensor "a|b", so the whole name is
      // compared before erasing.
      it = marked_sensor(it->first) == oldest->first ? marks.erase(it) : std::next(it);
    }
    // Erased last, since the loop above still reads its name.
    readings.erase(oldest);
  }
  SensorReading& reading = readings[event.device];
  reading.heard_at_ms = now;
  reading.event = event.event;
  for (const auto& [key, value] : event.params) {
    if (const auto it = reading.params.find(key); it != reading.params.end()) {
      it->second = value;
    } else if (reading.params.size() < sensor_params_cap) {
      reading.params.emplace(key, value);
    }
  }
}

boost::asio::awaitable<bool> keep_measurement(SensorsContext& ctx, const SensorEvent& event) {
  const std::int64_t now = ctx.wall_now();
  const bool live = ctx.watch_lease_until_ms.load() > now;
  const MeasurementUnit unit = measurement_kind(event.event);
  auto state = co_await ctx.live.lock();
  keep_sensor_reading(*state, event, now);

  const auto value = unit.unit.empty() ? std::nullopt : last_unit_value(event, unit.unit);
  // Without a number there is nothing to compare, so the report goes out only while the watch
  // lease runs.
  if (!value) co_return live;
  SensorValueMark& mark = sensor_value_mark(*state, fmt::format("{}|{}", event.device, unit.unit));
  const bool report = should_report_measurement(mark, unit.kind, *value) || live;
  // The mark moves only when a value is reported, so small steps add up against the last reported
  // value. An equal value keeps the earlier direction.
  if (report) {
    if (mark.last_value && *value != *mark.last_value) {
      mark.direction = *value > *mark.last_value ? ValueDirection::up : ValueDirection::down;
    }
    mark.last_value = *value;
  }
  co_return report;
}

}  // namespace hub
