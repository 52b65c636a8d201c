#pragma once

// The valves' and sensors' share of the hub's shared state: the LinkTap state and close records,
// the sensor jobs and the sensor forward queue. What was last reported of each valve and sensor
// is with the live records, under the position context's `live` mutex.

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "hub/core/async_sync.hpp"
#include "hub/position/position_context.hpp"
#include "hub/valves/sensor_events.hpp"
#include "hub/valves/sensor_job_status.hpp"
#include "hub/valves/valve_records.hpp"
#include "hub/valves/valve_state.hpp"

namespace hub {

// The position's share is a virtual base: the routers' share stands on it too (hub_context.hpp).
struct ValvesContext : virtual PositionContext {
  WatchSignal valve_state_changed;  // bumped when a valve's state changes

  // Wake-ups (notify-one, one stored permit).
  Notify linktap_wake;
  Notify sensor_jobs_wake;

  AsyncMutexed<std::optional<LinkTapState>> valve_state;                   // built by the LinkTap supervision
  AsyncMutexed<std::map<std::string, CloseRecord>> close_records;          // by normalized valve id
  AsyncRwLocked<std::map<std::string, SensorJobStatus>> live_sensor_jobs;  // by lower-case sensor id
  AsyncMutexed<std::deque<QueuedSensorEvent>> sensor_forward_queue;        // at most sensor_forward_cap
  AsyncMutex sensor_forward_lock;
};

inline constexpr std::size_t sensor_forward_cap = 300;

// The sensor forward queue's push: appends `entry`; above `cap` drops the oldest entry that is not
// a report alarm (is_report_alarm, the report backlog's rule too), or the oldest of all when every
// one is, and returns it.
std::optional<QueuedSensorEvent> push_flood_event(std::deque<QueuedSensorEvent>& queue, QueuedSensorEvent entry,
                                                  std::size_t cap);

}  // namespace hub
