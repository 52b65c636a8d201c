/*
 * Drives the evaluation core on a plain live state, with no lock, log or cloud around it. Fixes go
 * in with times written by hand, and the tests read both the returned evaluation and what stayed
 * in the state. The order of calls matters within a test, since the streak, the raised alarm, the
 * last sample position and the underway flag carry over from one fix to the next. `FixUse` is left
 * at its default, so these fixes are counted.
 */
#include "hub/position/watch_evaluation.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace hub {
namespace {

constexpr std::string_view device = "ovi_gps_boat";

// Accuracy follows HDOP at 5 m per unit, capped at 10 m: 0.9 gives 4.5 m, while 6.0 would give 30
// m and is held at 10. Without an HDOP the accuracy stays unset too.
NmeaFix fix_at(double lat, double lon, std::optional<double> hdop = 0.9) {
  NmeaFix fix;
  fix.lat = lat;
  fix.lon = lon;
  fix.hdop = hdop;
  fix.sats = 9;
  if (hdop) fix.acc = *hdop * 5 > 10 ? 10 : *hdop * 5;
  return fix;
}

// The JSON has no armed flag: a signature, a centre and a radius are enough for the parser to arm
// the anchor.
PositionLiveState armed_at_anchor() {
  PositionLiveState live;
  replace_watch_settings(
      live, parse_anchor_settings(nlohmann::json::parse(R"({"sig":42,"lat":51.499485,"lon":-1.250456,"radiusM":50})")));
  return live;
}

// The limit is 50 m. The first fix is only 2 m beyond it, less than its accuracy, yet it starts
// the streak, so the second one outside raises the alarm.
TEST(WatchEvaluation, DraggingRaisesOneAnchorMotion) {
  PositionLiveState live = armed_at_anchor();
  const NmeaFix near = fix_at(51.499953, -1.250456);     // 52 m: outside, within its 4.5 m accuracy
  const NmeaFix outside = fix_at(51.500123, -1.250456);  // 71 m north of the anchor

  const auto first = record_position_fix(live, device, near, 1'000, false);
  EXPECT_TRUE(first.events.empty());
  EXPECT_FALSE(first.sample_params);  // armed and not yet far: no sample
  EXPECT_FALSE(first.queues_reports());

  const auto second = record_position_fix(live, device, outside, 2'000, false);
  ASSERT_EQ(second.events.size(), 1u);
  EXPECT_EQ(second.events[0].log_text,
            "watch: ovi_gps_boat - anchor.motion (dist=71 limit=50 lat=51.500123 lon=-1.250456)");
  EXPECT_EQ(second.events[0].event, "anchor.motion");
  const ReportParams event_params{
      {"dist", "71"}, {"limit", "50"}, {"lat", "51.500123"}, {"lon", "-1.250456"}, {"anchorsig", "42"}};
  EXPECT_EQ(second.events[0].params, event_params);
  const ReportParams sample{{"lat", "51.500123"}, {"lon", "-1.250456"}, {"acc", "4.5"},
                            {"sats", "9"},        {"hdop", "0.9"},      {"anchorsig", "42"}};
  EXPECT_EQ(second.sample_params, sample);
  EXPECT_FALSE(second.underway_log_text);

  // The alarm is already raised, so staying outside adds no second event, while samples go on.
  const auto third = record_position_fix(live, device, outside, 3'000, false);
  EXPECT_TRUE(third.events.empty());
  EXPECT_TRUE(third.sample_params);  // far from the anchor: every fix is a sample
}

// The poor fix lies where a good one would have raised the alarm. It neither adds to the streak
// nor resets it, so the next good fix is the second that counts and raises the event.
TEST(WatchEvaluation, UnreliableFixDelaysTheAlarm) {
  PositionLiveState live = armed_at_anchor();
  const NmeaFix near = fix_at(51.499953, -1.250456);  // 52 m: outside, within its 4.5 m accuracy
  const NmeaFix outside = fix_at(51.500123, -1.250456);
  EXPECT_TRUE(record_position_fix(live, device, near, 1'000, false).events.empty());

  const NmeaFix poor = fix_at(51.500123, -1.250456, 6.0);
  EXPECT_TRUE(record_position_fix(live, device, poor, 2'000, false).events.empty());
  // Stored and published, flagged unreliable, and the streak is where it was.
  EXPECT_EQ(live.device_fixes.at(std::string(device)).fix, poor);
  ASSERT_TRUE(live.live_fix);
  EXPECT_TRUE(live.live_fix->unreliable);
  EXPECT_EQ(live.live_fix->fix, poor);
  EXPECT_EQ(live.watch_states.at(std::string(device)).anchor_streak, 1u);

  EXPECT_EQ(record_position_fix(live, device, outside, 3'000, false).events.size(), 1u);
}

// With no settings there is no centre to measure from, so distance stays unset, inside is unknown
// and the signature sent is 0.
TEST(WatchEvaluation, FirstFixOfANewDeviceIsASample) {
  PositionLiveState live;
  const NmeaFix fix = fix_at(50.1, -4.2);
  const auto out = record_position_fix(live, device, fix, 5'000, false);
  ASSERT_TRUE(out.sample_params);
  EXPECT_EQ(out.sample_params->back(), (std::pair<std::string, std::string>{"anchorsig", "0"}));
  ASSERT_TRUE(live.device_fixes.contains(device));
  EXPECT_EQ(live.device_fixes.at(std::string(device)), (DeviceFix{fix, 5'000}));
  const auto& state = live.watch_states.at(std::string(device));
  EXPECT_EQ(state.last_sample_position, (GeoPoint{50.1, -4.2}));

  const LiveFix expected{fix, std::nullopt, std::string(device), "unarmed", 5'000, false, Inside::unknown};
  EXPECT_EQ(live.live_fix, expected);

  // The next fix close by is no sample; the sample position stays where it was.
  EXPECT_FALSE(record_position_fix(live, device, fix_at(50.1001, -4.2), 6'000, false).sample_params);
  // 0.0001 degrees of latitude is about 11 m. Keeping the old sample position means that slow
  // movement adds up against it instead of starting again at each fix.
  EXPECT_EQ(live.watch_states.at(std::string(device)).last_sample_position, (GeoPoint{50.1, -4.2}));
}

// The fixes lie on the anchor itself, where an armed watch takes no sample for distance, so the
// lease flag alone accounts for the reports.
TEST(WatchEvaluation, LeaseMakesEveryFixASample) {
  PositionLiveState live = armed_at_anchor();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(record_position_fix(live, device, fix_at(51.499485, -1.250456), 1'000 * i, true).queues_reports());
  }
}

// The live fix is a single slot that the latest call overwrites whatever the device, while stored
// fixes and watch states are kept per device id.
TEST(WatchEvaluation, LiveFixFollowsTheLatestDevice) {
  PositionLiveState live = armed_at_anchor();
  record_position_fix(live, "ovi_gps_a", fix_at(51.499485, -1.250456), 1'000, false);
  EXPECT_EQ(live.live_fix->device_id, "ovi_gps_a");
  EXPECT_EQ(live.live_fix->mode, "anchor");
  EXPECT_EQ(live.live_fix->inside, Inside::inside);
  EXPECT_NEAR(*live.live_fix->distance, 0, 1e-9);

  record_position_fix(live, "ovi_gps_b", fix_at(51.5, -1.25), 2'000, false);
  EXPECT_EQ(live.live_fix->device_id, "ovi_gps_b");
  EXPECT_EQ(live.live_fix->at_ms, 2'000);
  EXPECT_EQ(live.device_fixes.size(), 2u);
  EXPECT_EQ(live.watch_states.size(), 2u);
  EXPECT_EQ(live.device_fixes.at("ovi_gps_a").at_ms, 1'000);
}

// Flags are added one at a time and not cleared, so each step shows the new one winning over those
// already set: anchor over zone, then underway over both, even without settings.
TEST(WatchEvaluation, ModeNamesWhatIsWatched) {
  AnchorWatchState state;
  AnchorWatchSettings settings;
  EXPECT_EQ(watch_mode(state, std::nullopt), "unarmed");
  settings.zone_armed = true;
  EXPECT_EQ(watch_mode(state, settings), "zone");
  settings.anchor_armed = true;
  EXPECT_EQ(watch_mode(state, settings), "anchor");
  state.underway = true;
  EXPECT_EQ(watch_mode(state, settings), "underway");
  EXPECT_EQ(watch_mode(state, std::nullopt), "underway");
}

TEST(WatchEvaluation, UnderwayChangesAreLogged) {
  PositionLiveState live;
  NmeaFix moving = fix_at(50, -4);
  moving.sogKn = 6.0;
  // One fast fix is not enough: the change to underway is reported by the second, so this first
  // result is not checked.
  record_position_fix(live, device, moving, 1'000, false);
  const auto started = record_position_fix(live, device, moving, 2'000, false);
  EXPECT_EQ(started.underway_log_text, "gps: ovi_gps_boat - underway");
  EXPECT_TRUE(started.sample_params);
  EXPECT_EQ(live.live_fix->mode, "underway");

  NmeaFix still = moving;
  still.sogKn = 0.1;
  EXPECT_FALSE(record_position_fix(live, device, still, 3'000, false).underway_log_text);
  // The slow fix at 3 s did not end the passage; this one comes 300 s after it and does. With no
  // settings, the mode then falls back to "unarmed".
  const auto stopped = record_position_fix(live, device, still, 303'000, false);
  EXPECT_EQ(stopped.underway_log_text, "gps: ovi_gps_boat - stopped (no longer underway)");
  EXPECT_EQ(live.live_fix->mode, "unarmed");
}

}  // namespace
}  // namespace hub
