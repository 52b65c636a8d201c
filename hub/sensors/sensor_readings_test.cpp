#include "hub/sensors/sensor_readings.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "hub/position/live_state.hpp"

namespace hub {
namespace {

TEST(SensorReadings, TheTablesAreBoundedAndTheSensorSilentLongestMakesRoom) {
  LiveState live;
  const auto heard = [&](const std::string& device, std::int64_t at,
                         std::vector<std::pair<std::string, std::string>> params) {
    keep_sensor_reading(live, SensorEvent{"v1", "temperature.measurement", device, "k", std::move(params)}, at);
    live.reported_sensor_values[device + "|tC"].last_value = 20.0;
  };
  // Device names come from the reports: far more of them than a boat has.
  for (std::size_t i = 0; i < sensor_readings_cap + 10; ++i) heard(fmt::format("s{}", i), 1000 + i, {{"tC", "20"}});
  EXPECT_EQ(live.latest_sensor_readings.size(), sensor_readings_cap);
  EXPECT_EQ(live.reported_sensor_values.size(), sensor_readings_cap) << "the marks went with their sensors";
  EXPECT_FALSE(live.latest_sensor_readings.contains("s9"));
  EXPECT_FALSE(live.reported_sensor_values.contains("s9|tC"));
  EXPECT_TRUE(live.latest_sensor_readings.contains("s10"));

  // A sensor heard again is not the one to go.
  heard("s10", 5000, {{"tC", "21"}});
  heard("new", 5001, {{"tC", "20"}});
  EXPECT_TRUE(live.latest_sensor_readings.contains("s10"));
  EXPECT_FALSE(live.latest_sensor_readings.contains("s11"));
  EXPECT_EQ(live.latest_sensor_readings.size(), sensor_readings_cap);

  // Param names come from the reports too: new ones stop at the cap, known ones still change.
  std::vector<std::pair<std::string, std::string>> many;
  for (std::size_t i = 0; i < sensor_params_cap + 36; ++i) many.emplace_back(fmt::format("p{:03}", i), "1");
  heard("s10", 6000, many);
  const auto& params = live.latest_sensor_readings.at("s10").params;
  EXPECT_EQ(params.size(), sensor_params_cap);
  EXPECT_EQ(params.at("tC"), "21");
  heard("s10", 6001, {{"tC", "22"}, {"p999", "1"}});
  EXPECT_EQ(params.at("tC"), "22");
  EXPECT_FALSE(params.contains("p999"));
}

TEST(SensorReadings, MarksOfSensorsThatMadeRoomGoOnceTheMarksAreFull) {
  LiveState live;
  for (std::size_t i = 0; i < sensor_readings_cap; ++i) {
    keep_sensor_reading(live, SensorEvent{"v1", "temperature.measurement", fmt::format("s{}", i), "k", {}}, 1000);
  }
  // A keyframe on its way records the marks of sensors that made room meanwhile.
  for (std::size_t i = 0; i < sensor_marks_cap; ++i) {
    sensor_value_mark(live, fmt::format("gone{}|tC", i)).last_value = 1.0;
  }
  EXPECT_EQ(live.reported_sensor_values.size(), sensor_marks_cap);
  sensor_value_mark(live, "s1|tC").last_value = 20.0;
  EXPECT_EQ(live.reported_sensor_values.size(), 1u) << "only the marks of sensors still read stay";
  EXPECT_EQ(sensor_value_mark(live, "s1|tC").last_value, 20.0);

  // Making room takes only the marks of that very sensor, not of one whose name it begins.
  live.latest_sensor_readings.clear();
  live.reported_sensor_values.clear();
  keep_sensor_reading(live, SensorEvent{"v1", "temperature.measurement", "a", "k", {}}, 1);
  keep_sensor_reading(live, SensorEvent{"v1", "temperature.measurement", "a|b", "k", {}}, 2);
  sensor_value_mark(live, "a|tC").last_value = 1.0;
  sensor_value_mark(live, "a|b|tC").last_value = 2.0;
  for (std::size_t i = 0; i + 1 < sensor_readings_cap; ++i) {
    keep_sensor_reading(live, SensorEvent{"v1", "temperature.measurement", fmt::format("n{}", i), "k", {}}, 10);
  }
  EXPECT_FALSE(live.latest_sensor_readings.contains("a"));
  EXPECT_FALSE(live.reported_sensor_values.contains("a|tC"));
  EXPECT_TRUE(live.reported_sensor_values.contains("a|b|tC"));
}

}  // namespace
}  // namespace hub
