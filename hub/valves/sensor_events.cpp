/*
 * Sorts sensor event names into alarms and alarm-like names by lower-casing them and testing
 * endings and substrings; the second test widens the first by dropping its exclusions.
 */
#include "hub/valves/sensor_events.hpp"

#include <array>

namespace hub {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

bool is_alarm_event(std::string_view event) {
  const std::string name = ascii_lower(event);
  // The endings go first because such names can hold an alarm word: "flood.alarm_off" contains
  // both "flood" and "alarm" yet gives false.
  for (std::string_view end : {".measurement", ".change", "_off", ".off"}) {
    if (name.ends_with(end)) return false;
  }
  static constexpr std::array<std::string_view, 10> not_alarms = {"unplugged", "disconnected", "cable",       "fault",
                                                                  "error",     "low_battery",  "battery_low", "mute",
                                                                  "unmute",    "offline"};
  // One excluded word outweighs an alarm word: "leak.cable_error" is no alarm here, but
  // is_alarm_like_event accepts it.
  for (std::string_view word : not_alarms) {
    if (name.find(word) != std::string::npos) return false;
  }
  for (std::string_view word : {"flood", "leak", "alarm"}) {
    if (name.find(word) != std::string::npos) return true;
  }
  return false;
}

bool is_alarm_like_event(std::string_view event) {
  if (is_alarm_event(event)) return true;
  const std::string name = ascii_lower(event);
  for (std::string_view word : {"alarm", "flood", "leak"}) {
    if (name.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace hub
