// The two queues that hold reports for the cloud while it is away, the report backlog and the
// sensor forward queue, keep the same events over samples when full.

#include <deque>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/alarm_events.hpp"
#include "hub/cloud/report_alarms.hpp"
#include "hub/sensors/sensors_context.hpp"
#include "testing/build_paths.hpp"

namespace hub {
namespace {

struct Case {
  const char* event;
  bool alarm;  // acted on by the sensor route and the flood shut-off
  bool kept;   // outlives samples in a full queue
};

constexpr Case cases[] = {
    {"flood.alarm", true, true},
    {"water_leak", true, true},
    {"LEAK", true, true},
    {"smoke.alarm", true, true},
    {"flood.error", false, true},  // a flood report with a fault word: kept, but
                                   // shuts nothing
    {"leak.cable_fault", false, true},
    {"alarm_off", false, true},
    {"smoke.alarm.mute", false, true},
    {"leak.change", false, true},
    {"flood.measurement", false, true},
    {"anchor.motion", false, true},
    {"anchor.warn.motion", false, true},
    {"zone.motion", false, true},
    {"Zone.motion", false, false},
    {"anchor.motion.x", false, false},
    {"gps.measurement", false, false},
    {"temperature.change", false, false},
    {"sensor.offline", false, false},
    {"cable.unplugged", false, false},
    {"tamper", false, false},
    {"linktap.stop_failed", false, false},
};

TEST(AlarmQueues, OneRuleForWhatAnAlarmIs) {
  for (const auto& c : cases) {
    EXPECT_EQ(common::is_alarm_event(c.event), c.alarm) << c.event;
    EXPECT_EQ(is_report_alarm(c.event), c.kept) << c.event;
  }
}

TEST(AlarmQueues, BothQueuesKeepTheSameEventsOverSamples) {
  constexpr std::size_t cap = 5;
  for (const auto& c : cases) {
    // The event first, then samples up to the cap; one more sample overflows.
    std::deque<ReportItem> backlog;
    std::deque<QueuedSensorEvent> forward;
    push_report_sample(backlog, {"d", c.event, {}}, cap);
    push_sensor_report(forward, QueuedSensorEvent{{"", c.event, "d", "", {}}, 0, 0}, cap);
    for (std::size_t i = 0; i < cap; ++i) {
      push_report_sample(backlog, {"s", "humidity.measurement", {}}, cap);
      push_sensor_report(forward, QueuedSensorEvent{{"", "humidity.measurement", "s", "", {}}, 0, 0}, cap);
    }
    ASSERT_EQ(backlog.size(), cap);
    ASSERT_EQ(forward.size(), cap);
    EXPECT_EQ(backlog.front().event == c.event, c.kept) << c.event << " in the report backlog";
    EXPECT_EQ(forward.front().event.event == c.event, c.kept) << c.event << " in the sensor forward queue";
  }
}

// The real devices' event names (the cases the desktop app and the page are tested from too): a
// report the hub acts on as a flood outlives the samples in both of its queues.
TEST(AlarmQueues, EveryFloodOfTheSharedCasesIsKeptOverSamples) {
  std::ifstream in(testing_support::source_path("common/testdata/alarm_events.json"));
  ASSERT_TRUE(in) << "common/testdata/alarm_events.json";
  const auto shared = nlohmann::json::parse(in);
  for (const auto& c : shared.at("cases")) {
    const std::string event = c.at("event");
    EXPECT_EQ(common::is_alarm_event(event), c.at("flood").get<bool>()) << event;
    if (c.at("flood").get<bool>()) {
      EXPECT_TRUE(is_report_alarm(event)) << event;
    }
  }
}

}  // namespace
}  // namespace hub
