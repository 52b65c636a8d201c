#pragma once

// Local sensor events: which ones are alarms, and the event waiting in the forward queue.

#include <string>
#include <string_view>

namespace hub {

// A sensor event waiting to be forwarded to the cloud. Placeholder until the sensor event
// forwarder lands: it adds what it sends.
struct SensorEvent {
  std::string sensor;
  std::string event;  // the event name, e.g. "flood.alarm"
};

// Whether an event name is an alarm (flood, leak, alarm), leaving out measurements, changes, offs
// and fault-like names.
bool is_alarm_event(std::string_view event);

// An alarm as far as the sensor forward queue is concerned: an alarm event, or any name carrying
// "alarm", "flood" or "leak", so that a flood report named with a word such as "error" is kept.
bool is_alarm_like_event(std::string_view event);

}  // namespace hub
