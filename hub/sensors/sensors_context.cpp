/*
 * Applies the shared backlog rule to queued sensor reports by telling it where the event name is;
 * the queue is changed in place.
 */
#include "hub/sensors/sensors_context.hpp"

#include "hub/cloud/report_alarms.hpp"

namespace hub {

std::vector<QueuedSensorEvent> push_sensor_report(std::deque<QueuedSensorEvent>& queue, QueuedSensorEvent entry,
                                                  std::size_t cap) {
  return push_keeping_report_alarms(queue, std::move(entry), cap,
                                    [](const QueuedSensorEvent& e) -> std::string_view { return e.event.event; });
}

}  // namespace hub
