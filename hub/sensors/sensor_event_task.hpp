#pragma once

// What the hub does with one sensor webhook report, in this order: an alarm closes every valve
// (the flood shut-off, hub/valves/flood_shutoff.hpp); the sensor's latest reading is kept and its
// measurement filtered (sensor_readings.hpp); and every report worth sending is queued and
// forwarded to the cloud.

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "hub/sensors/sensor_events.hpp"

namespace hub {

struct SensorsContext;

// The whole handling of one report; started by the sensor route and not awaited.
boost::asio::awaitable<void> sensor_event_task(std::shared_ptr<SensorsContext> ctx, SensorEvent event, bool flood);

}  // namespace hub
