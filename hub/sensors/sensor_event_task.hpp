#pragma once

// What the hub does with one sensor webhook report, in two steps. Taking it: an alarm raises its
// flood (or counts as one more report of it) and records a close of every valve, an all-clear
// clears its sensor's flood, and every report that is not a measurement is queued for the cloud,
// all in memory. Then, in a task of its own: the recorded closes are sent (the flood shut-off,
// hub/valves/flood_shutoff.hpp); a measurement is kept as the sensor's latest reading and queued
// only when worth sending (sensor_readings.hpp); and the queue is forwarded to the cloud. The
// sensor route starts that task, then puts what it took on disk (the alarm journal) and only then
// answers: the closes do not wait for the disk, the answer does.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "hub/sensors/sensor_events.hpp"
#include "hub/valves/flood_shutoff.hpp"

namespace hub {

struct SensorsContext;

// An alarm's all-clear: an alarm's name with "_off" or ".off" at its end, or "clear" or
// "inactive" in it ("flood.alarm_off", "alarm_cleared", "leak.inactive").
bool is_alarm_all_clear(std::string_view event);

// A report as the sensor route took it.
struct TakenReport {
  SensorEvent event;
  bool alarm = false;
  std::string alarm_id;               // the flood it raised, repeated or cleared; empty for none
  std::optional<FloodCloses> closes;  // an alarm's closes still to send
  bool changed = false;               // the alarm journal is to be written before the answer
};

// The first step. When it changed what the journal holds, the caller commits it
// (commit_alarms, valve_close.hpp) before it answers the sensor, with an error when that fails:
// the hub acts on the report all the same.
boost::asio::awaitable<TakenReport> take_sensor_report(SensorsContext& ctx, SensorEvent event, bool alarm);

// The second step; started by the sensor route and not awaited.
boost::asio::awaitable<void> sensor_event_task(std::shared_ptr<SensorsContext> ctx, TakenReport taken);

// Both steps in one, the journal written between them.
boost::asio::awaitable<void> sensor_event_task(std::shared_ptr<SensorsContext> ctx, SensorEvent event, bool flood);

}  // namespace hub
