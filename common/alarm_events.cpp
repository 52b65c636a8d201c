#include "common/alarm_events.hpp"

#include <array>
#include <string>

#include "common/ascii_case.hpp"

namespace common {

namespace {

// A word of the name, the name cut at ".", "_", "-" and blanks.
bool has_word(std::string_view name, std::string_view word) {
  std::size_t start = 0;
  while (start <= name.size()) {
    const auto end = name.find_first_of("._- ", start);
    const auto part = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == word) return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool is_alarm_event(std::string_view event) {
  const std::string name = lower_for_ascii_match(event);
  for (std::string_view end : {".measurement", ".change", "_off", ".off"}) {
    if (name.ends_with(end)) return false;
  }
  // All-clears by their other names, and what a sensor says about itself.
  static constexpr std::array<std::string_view, 12> notices = {
      "clear", "inactive",    "unplugged",   "disconnected", "cable",  "fault",
      "error", "low_battery", "battery_low", "mute",         "unmute", "offline"};
  for (std::string_view word : notices) {
    if (name.find(word) != std::string::npos) return false;
  }
  if (has_word(name, "test")) return false;
  for (std::string_view word : {"flood", "leak", "alarm"}) {
    if (name.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace common
