#pragma once

// Which report events are alarms. Two rules, for two uses:
// - common::is_alarm_event (common/alarm_events.hpp): what the sensor route and the flood shut-off
//   act on (a flood, a leak, an alarm, but not its all-clears, tests, faults or measurements), the
//   rule the desktop app and the page hold too;
// - is_report_alarm: what a full queue of reports for the cloud keeps over samples. Both such
//   queues, the report backlog and the sensor forward queue, use it and only it, so a report that
//   may be an alarm is never dropped as a sample by one of them and kept by the other.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <string_view>
#include <vector>

#include "hub/cloud/report_item.hpp"

namespace hub {

// An alarm event, or any name carrying "alarm", "flood" or "leak" in any case, so that a flood
// report named with a word such as "error" counts.
bool is_alarm_like_event(std::string_view event);

// The events the report backlog and the sensor forward queue keep over every other: the anchor
// watch's alarms ("anchor.motion", "anchor.warn.motion", "zone.motion") and every alarm-like
// event.
bool is_report_alarm(std::string_view event);

// The push of both queues: appends `entry`; while above `cap` drops the oldest entry whose event
// (`event_of`) is not a report alarm, or the oldest of all when every one is. The dropped entries,
// oldest first.
template <typename Entry, typename EventOf>
std::vector<Entry> push_keeping_report_alarms(std::deque<Entry>& queue, Entry entry, std::size_t cap,
                                              EventOf event_of) {
  queue.push_back(std::move(entry));
  std::vector<Entry> dropped;
  while (queue.size() > cap) {
    // An alarm queued while the cloud is away must outlive the samples that follow it.
    auto victim = std::find_if(queue.begin(), queue.end(),
                               [&](const Entry& queued) { return !is_report_alarm(event_of(queued)); });
    if (victim == queue.end()) victim = queue.begin();
    dropped.push_back(std::move(*victim));
    queue.erase(victim);
  }
  return dropped;
}

// The report backlog's push; how many items it dropped.
std::size_t push_report_sample(std::deque<ReportItem>& queue, ReportItem item, std::size_t cap);

}  // namespace hub
