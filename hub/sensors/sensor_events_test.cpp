#include "hub/sensors/sensor_events.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "common/alarm_events.hpp"

namespace hub {
namespace {

TEST(SensorEvents, AlarmsAreFloodsLeaksAndAlarmsButNotTheirFaultsOrEnds) {
  const struct {
    const char* name;
    bool alarm;
  } cases[] = {
      {"water_leak", true},         {"Flood", true},         {"smoke.alarm", true},
      {"flood.measurement", false}, {"leak_off", false},     {"leak.cable_fault", false},
      {"alarm_mute", false},        {"flood.change", false}, {"flood.off", false},
      {"LEAK.Offline", false},      {"sensor alert", false}, {"battery_low.flood", false},
  };
  for (const auto& c : cases) EXPECT_EQ(common::is_alarm_event(c.name), c.alarm) << c.name;
}

TEST(SensorEvents, MeasurementsEndInMeasurementOrChangeAfterASeparator) {
  const struct {
    const char* name;
    bool measurement;
  } cases[] = {
      {"x.measurement", true},       {"temperature_change", true}, {"Humidity.MEASUREMENT", true},
      {".measurement", false},       {"measurement", false},       {"xmeasurement", false},
      {"flood.change.alarm", false}, {"a-change", false},          {"water_leak", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_measurement_event(c.name), c.measurement) << c.name;
}

TEST(SensorEvents, TheEventNameGivesTheUnitOfItsValue) {
  EXPECT_EQ(measurement_kind("voltmeter.measurement").unit, "v");
  EXPECT_EQ(measurement_kind("voltmeter.measurement").kind, MeasurementKind::dc_volts);
  EXPECT_EQ(measurement_kind("PM1.Voltage_change").kind, MeasurementKind::mains_volts);
  EXPECT_EQ(measurement_kind("temperature.change").unit, "tC");
  EXPECT_EQ(measurement_kind("humidity.measurement").unit, "rh");
  EXPECT_EQ(measurement_kind("lux.measurement").kind, MeasurementKind::other);
  EXPECT_EQ(measurement_kind("lux.measurement").unit, "");
}

// Feeds the values through one mark as the sensor task does: a reported value becomes the last
// one, with its direction.
std::vector<bool> feed(MeasurementKind kind, std::initializer_list<double> values, SensorValueMark mark = {}) {
  std::vector<bool> reported;
  for (double v : values) {
    const bool report = should_report_measurement(mark, kind, v);
    if (report) {
      if (mark.last_value && v != *mark.last_value) {
        mark.direction = v > *mark.last_value ? ValueDirection::up : ValueDirection::down;
      }
      mark.last_value = v;
    }
    reported.push_back(report);
  }
  return reported;
}

TEST(SensorEvents, TheFilterReportsFlagChangesAndStepsFromTheLastReportedValue) {
  using K = MeasurementKind;
  using R = std::vector<bool>;
  // A first ordinary reading sets nothing to compare with, so later ones are not reported either.
  EXPECT_EQ(feed(K::temperature, {20.0, 21.0, 25.0}), (R{false, false, false}));
  // Once 20.0 was reported, a rise of 1.0 is; a fall right after it needs 1.5.
  SensorValueMark reported_20;
  reported_20.last_value = 20.0;
  EXPECT_EQ(feed(K::temperature, {21.0, 20.5, 19.5}, reported_20), (R{true, false, true}));
  // Freezing is set below 2.0 and held below 2.5; hot above 45.0, held above 44.5.
  EXPECT_EQ(feed(K::temperature, {1.9, 2.4, 2.6}), (R{true, false, true}));
  EXPECT_EQ(feed(K::temperature, {45.5, 44.6, 44.4}), (R{true, false, true}));
  // 12 V: 11.7 sets both flags; 11.85 holds them and is no step of 0.2.
  EXPECT_EQ(feed(K::dc_volts, {11.7, 11.85}), (R{true, false}));
  // 24 V: 24.3 is low; the flag holds up to 24.6. Exactly 18.0 is a 12 V system, not low.
  EXPECT_EQ(feed(K::dc_volts, {24.3, 24.5, 24.6}), (R{true, false, true}));
  EXPECT_EQ(feed(K::dc_volts, {18.0}), (R{false}));
  // Mains: 230 first is not reported, 0 is, 95 after it keeps the state off, 100 is on again.
  EXPECT_EQ(feed(K::mains_volts, {230.0, 0.0, 95.0, 100.0}), (R{false, true, false, true}));
  EXPECT_EQ(feed(K::mains_volts, {95.0, 80.0}), (R{false, true}));
  // Humidity has no flags: steps of 5, 7.5 on a reversal; no change never passes.
  SensorValueMark humid;
  humid.last_value = 50.0;
  EXPECT_EQ(feed(K::humidity, {50.0, 55.0, 50.0, 47.5}, humid), (R{false, true, false, true}));
  EXPECT_EQ(feed(K::other, {1.0, 100.0}, humid), (R{false, false}));
}

TEST(SensorEvents, FlagsAreStoredWhetherOrNotTheValueIsReported) {
  SensorValueMark mark;
  EXPECT_FALSE(should_report_measurement(mark, MeasurementKind::dc_volts, 12.5));
  EXPECT_EQ(mark.low_flag, false);
  EXPECT_EQ(mark.alarm_flag, false);
  EXPECT_FALSE(mark.last_value);
  EXPECT_TRUE(should_report_measurement(mark, MeasurementKind::dc_volts, 12.1));
  EXPECT_EQ(mark.low_flag, true);
  EXPECT_FALSE(mark.last_value);  // the caller sets it
}

}  // namespace
}  // namespace hub
