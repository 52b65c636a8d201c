#include "hub/sensors/sensors_context.hpp"

#include <algorithm>

namespace hub {

std::optional<QueuedSensorEvent> push_flood_event(std::deque<QueuedSensorEvent>& queue, QueuedSensorEvent entry,
                                                  std::size_t cap) {
  queue.push_back(std::move(entry));
  if (queue.size() <= cap) return std::nullopt;
  auto victim = std::find_if(queue.begin(), queue.end(),
                             [](const QueuedSensorEvent& e) { return !is_report_alarm(e.event.event); });
  if (victim == queue.end()) victim = queue.begin();
  QueuedSensorEvent dropped = std::move(*victim);
  queue.erase(victim);
  return dropped;
}

}  // namespace hub
