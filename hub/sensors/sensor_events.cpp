/*
 * Recognises measurement events by name and decides which of their values are worth reporting.
 * should_report_measurement judges a value against the sensor's SensorValueMark, which carries
 * flags and mains state from one call to the next, so values must be passed in the order they
 * arrive. Flags and states change back at a different limit than they were set at, so a value
 * hovering at a limit is not reported again and again.
 */
#include "hub/sensors/sensor_events.hpp"

#include <array>
#include <cmath>

#include "hub/core/text.hpp"

namespace hub {

namespace {

bool flag(const std::optional<bool>& f) {
  return f.value_or(false);
}

// The step test against the last reported value: a change of at least `step`, or `reversal_step`
// when it turns back against the last reported change. No change never passes.
bool step_passes(const SensorValueMark& mark, double value, double step, double reversal_step) {
  // Needs last_value to be set; both callers check it first. NaN differs from 0.0, so it takes the
  // second test to stop it.
  const double d = value - *mark.last_value;
  if (!(d != 0.0) || std::isnan(d)) return false;
  const bool reversal =
      (mark.direction == ValueDirection::up && d < 0) || (mark.direction == ValueDirection::down && d > 0);
  // The epsilon makes up for rounding: 12.6 to 12.4 comes out just under 0.2 in doubles and must
  // still count as a full step.
  return std::fabs(d) + measurement_epsilon >= (reversal ? reversal_step : step);
}

// DC volts and temperature: two held flags, reported when they change, else by step.
bool flagged_report(SensorValueMark& mark, bool low, bool alarm, double value, double step, double reversal_step) {
  // The new flags are stored whatever the answer, so the next value is compared with them even
  // when this one is not reported.
  const bool changed = low != flag(mark.low_flag) || alarm != flag(mark.alarm_flag);
  mark.low_flag = low;
  mark.alarm_flag = alarm;
  if (changed && (mark.last_value || low || alarm)) return true;
  if (!mark.last_value) return false;
  return step_passes(mark, value, step, reversal_step);
}

}  // namespace

bool is_measurement_event(std::string_view event) {
  const std::string name = ascii_lower(event);
  for (std::string_view word : {"measurement", "change"}) {
    // The 2 stands for a separator and at least one character before it: "x.change" passes,
    // ".change" does not.
    if (name.size() < word.size() + 2 || !name.ends_with(word)) continue;
    const char separator = name[name.size() - word.size() - 1];
    if (separator == '.' || separator == '_') return true;
  }
  return false;
}

MeasurementUnit measurement_kind(std::string_view event) {
  const std::string name = ascii_lower(event);
  if (name.starts_with("voltmeter.")) return {MeasurementKind::dc_volts, "v"};
  if (name.starts_with("pm1.voltage")) return {MeasurementKind::mains_volts, "v"};
  if (name.starts_with("temperature.")) return {MeasurementKind::temperature, "tC"};
  if (name.starts_with("humidity.")) return {MeasurementKind::humidity, "rh"};
  return {MeasurementKind::other, ""};
}

bool should_report_measurement(SensorValueMark& mark, MeasurementKind kind, double value) {
  switch (kind) {
    case MeasurementKind::dc_volts: {
      // Above 18.0 the limits and steps double: at m = 2.0 the low flag sets under 24.4 and holds
      // until 24.6.
      const double m = value > 18.0 ? 2.0 : 1.0;
      const bool low = flag(mark.low_flag) ? value < 12.3 * m : value < 12.2 * m;
      const bool alarm = flag(mark.alarm_flag) ? value < 11.9 * m : value < 11.8 * m;
      return flagged_report(mark, low, alarm, value, 0.2 * m, 0.3 * m);
    }
    case MeasurementKind::temperature: {
      const bool low = flag(mark.low_flag) ? value < 2.5 : value < 2.0;
      const bool alarm = flag(mark.alarm_flag) ? value > 44.5 : value > 45.0;
      return flagged_report(mark, low, alarm, value, 1.0, 1.5);
    }
    case MeasurementKind::mains_volts: {
      const MainsState before = mark.mains_state;
      MainsState now = before;
      // From 90 up to 100 the earlier state stands, so a sag to 95 changes nothing.
      if (value < 90.0) now = MainsState::off;
      if (value >= 100.0) now = MainsState::on;
      mark.mains_state = now;
      // The first known state is news only when it is off.
      if (before == MainsState::unknown) return now == MainsState::off;
      return now != before;
    }
    case MeasurementKind::humidity:
      return mark.last_value && step_passes(mark, value, 5.0, 7.5);
    case MeasurementKind::other:
      break;
  }
  return false;
}

}  // namespace hub
