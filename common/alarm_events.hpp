#pragma once

// Which sensor event names are floods: the one rule the hub (its flood shut-off and the reports it
// keeps longest), the desktop app's webhook receiver and the page all hold. A name that carries
// "flood", "leak" or "alarm" is a flood, unless it is an all-clear (it ends in "_off" or ".off", or
// says "clear" or "inactive"), a measurement or a change (".measurement", ".change"), a notice
// about the sensor itself (its cable, a fault or error, its battery, being offline), a test (a word
// "test": "smoke.alarm_test", "alarm.test") or a mute. Letter case does not matter (the full Unicode lower case, as far as it
// reaches ASCII).
// The twin of app/web/devices/shelly/alarm_events.ts; both are tested from
// common/testdata/alarm_events.json, which holds the real devices' event names.

#include <string_view>

namespace common {

bool is_alarm_event(std::string_view event);

}  // namespace common
