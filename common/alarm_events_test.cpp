#include "common/alarm_events.hpp"

#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/build_paths.hpp"

namespace common {
namespace alarm_events_test {

// The cases the page's twin is tested from too: the real devices' event names.
TEST(AlarmEvents, AFloodIsAFloodAndNeverItsAllClearTestCableBatteryOrMute) {
  std::ifstream in(testing_support::source_path("common/testdata/alarm_events.json"));
  ASSERT_TRUE(in) << "common/testdata/alarm_events.json";
  const auto shared = nlohmann::json::parse(in);
  ASSERT_GT(shared.at("cases").size(), 30u);
  for (const auto& c : shared.at("cases")) {
    const std::string event = c.at("event");
    EXPECT_EQ(is_alarm_event(event), c.at("flood").get<bool>())
        << event << " (" << c.at("why").get<std::string>() << ")";
  }
}

}  // namespace alarm_events_test
}  // namespace common
