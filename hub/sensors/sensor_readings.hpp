#pragma once

// Each sensor's latest reading and the marks of its reported values, bounded, in the live records
// (the caller holds the position context's `live` mutex, or the function takes it); and the
// measurement filter of sensor_events.hpp applied to a report. The check-in's keyframe renews the
// same marks.

#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "hub/sensors/sensor_events.hpp"

namespace hub {

struct LiveState;
struct SensorValueMark;
struct SensorsContext;

// The readings are keyed by what the reports say (the device, the params' names), so they are
// bounded: at most this many sensors, each with at most this many params. A boat has a handful.
inline constexpr std::size_t sensor_readings_cap = 128;
inline constexpr std::size_t sensor_params_cap = 64;
// The reported-value marks ("<device>|<param>") belong to those sensors, three params each at most.
inline constexpr std::size_t sensor_marks_cap = sensor_readings_cap * 3;

// Keeps the report as its sensor's latest reading: the event and time replaced, each param
// replacing the value of the same name or, while the sensor has fewer than sensor_params_cap,
// added. A sensor new to a full table takes the place of the one heard from longest ago, whose
// reported-value marks go with it.
void keep_sensor_reading(LiveState& live, const SensorEvent& event, std::int64_t now);

// The mark of one reported value, made when missing. Before a new one would pass
// sensor_marks_cap, the marks of sensors no longer among the readings go.
SensorValueMark& sensor_value_mark(LiveState& live, const std::string& key);

// Keeps the sensor's latest reading and decides whether the measurement is sent.
boost::asio::awaitable<bool> keep_measurement(SensorsContext& ctx, const SensorEvent& event);

}  // namespace hub
