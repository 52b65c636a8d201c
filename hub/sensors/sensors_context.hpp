#pragma once

// The sensors' share of the hub's shared state: the wiring jobs' statuses and their wake-up, and
// the queue of reports on their way to the cloud. What was last reported of each sensor is with
// the live records, under the position context's `live` mutex.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hub/core/async_sync.hpp"
#include "hub/sensors/sensor_events.hpp"
#include "hub/sensors/sensor_job_status.hpp"
#include "hub/valves/valves_context.hpp"

namespace hub {

// On the valves' share, as a sensor's alarm closes every valve (the flood shut-off).
struct SensorsContext : ValvesContext {
  Notify sensor_jobs_wake;     // notify-one, one stored permit
  Notify sensor_forward_wake;  // a report was queued: the forwarder's timer runs while it holds any

  AsyncRwLocked<std::map<std::string, SensorJobStatus>> live_sensor_jobs;  // by lower-case sensor id
  AsyncMutexed<std::deque<QueuedSensorEvent>> sensor_forward_queue;        // at most sensor_forward_cap
  AsyncMutex sensor_forward_lock;  // one drain at a time; guards forward_held_for
  // The credentials (their digest) the cloud refused the report at the head of the queue for;
  // nothing is tried again until they change.
  std::optional<std::string> forward_held_for;

  // The alarm journal (alarm_journal.hpp): one write at a time; a write takes along every change
  // counted before it began.
  AsyncMutex alarm_journal_lock;
  std::atomic<std::uint64_t> alarm_changes{0};
  std::uint64_t alarm_changes_written = 0;  // under alarm_journal_lock

  boost::asio::awaitable<std::expected<void, std::string>> save_alarms() override;
};

inline constexpr std::size_t sensor_forward_cap = 300;

// The sensor forward queue's push of any report, by the report backlog's rule
// (push_keeping_report_alarms); the reports it dropped.
std::vector<QueuedSensorEvent> push_sensor_report(std::deque<QueuedSensorEvent>& queue, QueuedSensorEvent entry,
                                                  std::size_t cap);

}  // namespace hub
