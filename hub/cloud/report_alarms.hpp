#pragma once

// Which report events are alarms: the backlog keeps them over every sample, and the sensor route
// and the flood shut-off act on them.

#include <cstddef>
#include <deque>
#include <string_view>

#include "hub/cloud/report_item.hpp"

namespace hub {

// Whether an event name is an alarm (flood, leak, alarm), leaving out measurements, changes, offs
// and fault-like names.
bool is_alarm_event(std::string_view event);

// An alarm as far as the report backlog is concerned: an alarm event, or any name carrying
// "alarm", "flood" or "leak", so that a flood report named with a word such as "error" is kept.
bool is_alarm_like_event(std::string_view event);

// The report items the backlog keeps over every other: the anchor watch's alarms and every
// alarm-like event (flood, leak, alarm).
bool is_report_alarm(std::string_view event);

// Appends `item`; above `cap` drops the oldest item that is not an alarm (the oldest of all when
// every one is), as often as needed; how many were dropped.
std::size_t push_report_sample(std::deque<ReportItem>& queue, ReportItem item, std::size_t cap);

}  // namespace hub
