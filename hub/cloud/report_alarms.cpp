#include "hub/cloud/report_alarms.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "common/alarm_events.hpp"
#include "hub/core/text.hpp"

namespace hub {

bool is_alarm_like_event(std::string_view event) {
  if (common::is_alarm_event(event)) return true;
  const std::string name = ascii_lower(event);
  for (std::string_view word : {"alarm", "flood", "leak"}) {
    if (name.find(word) != std::string::npos) return true;
  }
  return false;
}

bool is_report_alarm(std::string_view event) {
  return event == "anchor.motion" || event == "anchor.warn.motion" || event == "zone.motion" ||
         is_alarm_like_event(event);
}

std::size_t push_report_sample(std::deque<ReportItem>& queue, ReportItem item, std::size_t cap) {
  queue.push_back(std::move(item));
  std::size_t dropped = 0;
  while (queue.size() > cap) {
    // An alarm queued while the cloud is away must outlive the samples that follow it.
    auto victim =
        std::find_if(queue.begin(), queue.end(), [](const ReportItem& i) { return !is_report_alarm(i.event); });
    if (victim == queue.end()) victim = queue.begin();
    queue.erase(victim);
    ++dropped;
  }
  return dropped;
}

}  // namespace hub
