#pragma once

// What the hub does with one sensor webhook report, in this order: an alarm closes every LinkTap
// valve the hub knows of (every close is sent before any report goes out, so neither the cloud
// nor a failed close holds up the next valve); the sensor's latest reading is kept and its
// measurement filtered; and every report worth sending is queued and forwarded to the cloud.

#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "hub/valves/sensor_events.hpp"

namespace hub {

struct ValvesContext;

// The whole handling of one report; started by the sensor route and not awaited.
boost::asio::awaitable<void> sensor_event_task(std::shared_ptr<ValvesContext> ctx, SensorEvent event, bool flood);

// Closes every valve: of the LinkTap state, or of hub.json while there is none. Failed closes
// are reported after the last close was sent, in valve order; their close records stay for the
// LinkTap task to retry.
boost::asio::awaitable<void> flood_shutoff(ValvesContext& ctx);

// Keeps the sensor's latest reading and decides whether the measurement is sent.
boost::asio::awaitable<bool> keep_measurement(ValvesContext& ctx, const SensorEvent& event);

}  // namespace hub
