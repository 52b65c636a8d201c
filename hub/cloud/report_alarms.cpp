/*
 * Sorts report events into alarms and samples, by the shared alarm rule first and a looser word
 * search second, and lets that choose what a full backlog drops.
 */
#include "hub/cloud/report_alarms.hpp"

#include <array>
#include <string>

#include "common/alarm_events.hpp"
#include "hub/core/text.hpp"

namespace hub {

bool is_alarm_like_event(std::string_view event) {
  if (common::is_alarm_event(event)) return true;
  // The words are in lower case, so the name is lowered first: "Flood.Error" matches "flood".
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
  return push_keeping_report_alarms(queue, std::move(item), cap,
                                    [](const ReportItem& i) -> std::string_view { return i.event; })
      .size();
}

}  // namespace hub
