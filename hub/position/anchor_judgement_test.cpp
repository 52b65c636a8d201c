/*
 * Feeds made-up fixes to judge_anchor_fix and checks the events raised, the state left behind, the
 * sample flag and the underway change. The fixes lie due north of one fixed anchor point, so a
 * test picks a distance in metres and knows what the judgement should measure. The state carries
 * over from fix to fix, so the order of fixes in a case is part of what is tested and each case
 * starts from a fresh state. Two tests take whole tracks from a shared JSON file through
 * hub_events, which turns events and changes of the drag flag into short texts. The rest use small
 * tables or hand-set states to reach one limit at a time.
 */
#include "hub/position/anchor_judgement.hpp"

#include "testing/build_paths.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace hub {
namespace {

constexpr double anchor_lat = 51.499485;
constexpr double anchor_lon = -1.250456;
// Degrees of latitude in one metre, about 0.000009. The radius is half the 12,742,000 m diameter
// distance_m works with; any other radius would break the checks that allow just 1e-6 m of error.
constexpr double degrees_per_metre = 180.0 / (M_PI * 6'371'000.0);

// Moves latitude alone, so the great-circle distance back to the anchor is `metres` itself.
// Accuracy and satellite count are left as NmeaFix starts them; tests that need them set them
// afterwards.
NmeaFix north(double metres, std::optional<double> hdop = std::nullopt, std::optional<double> sog = std::nullopt) {
  NmeaFix fix;
  fix.lat = anchor_lat + metres * degrees_per_metre;
  fix.lon = anchor_lon;
  fix.hdop = hdop;
  fix.sogKn = sog;
  return fix;
}

// A fix `metres` north with an accuracy: 52 m out on a 50 m circle with 5 m is outside, but not by
// more than its accuracy.
NmeaFix north_within(double metres, double acc, std::optional<double> hdop = std::nullopt) {
  NmeaFix fix = north(metres, hdop);
  fix.acc = acc;
  return fix;
}

// The signature must not be 0, which stands for no settings. It stays the same from fix to fix,
// because a changed one would clear the streaks being counted.
AnchorWatchSettings anchor(double radius, double warn = 0, std::uint64_t sig = 42) {
  AnchorWatchSettings s;
  s.anchor_armed = true;
  s.lat = anchor_lat;
  s.lon = anchor_lon;
  s.radiusM = radius;
  s.warnM = warn;
  s.sig = sig;
  return s;
}

// The zone is centred on the anchor point too, so north(metres) is also the distance from the zone
// centre.
AnchorWatchSettings zone(double radius, std::uint32_t streak, std::uint64_t sig = 7) {
  AnchorWatchSettings s;
  s.zone_armed = true;
  s.zoneCy = anchor_lat;
  s.zoneCx = anchor_lon;
  s.zoneR = radius;
  s.zoneStreak = streak;
  s.sig = sig;
  return s;
}

// Judges fixes one second apart and lists the event names each raised, joined by commas.
struct Judging {
  // Kept between calls: streaks, alarms and the underway state build up over the fixes of one run,
  // and tests may set fields by hand before the next one.
  AnchorWatchState state;
  std::optional<AnchorWatchSettings> settings;
  std::int64_t now = 1'700'000'000'000;

  // The clock moves before the judgement, so the first fix is judged one second after the starting
  // time. `age` is passed on with the fix and does not shift the clock.
  JudgeOutcome judge(const NmeaFix& fix, bool lease = false, double age = 0) {
    now += 1000;
    return judge_anchor_fix(state, settings, {fix, age}, now, lease);
  }
  // Judges a fix like judge() does, so calling it twice with the same fix counts two fixes.
  std::string names(const NmeaFix& fix) {
    std::string out;
    for (const auto& e : judge(fix).events) out += (out.empty() ? "" : ",") + e.name;
    return out;
  }
};

// The distances the front end's anchor watch is tested from too
// (app/web/alarms/anchor_watch/anchor_judgement.test.ts).
TEST(AnchorJudgement, TheSharedDistances) {
  std::ifstream in(testing_support::source_path("common/testdata/anchor_distance.json"));
  ASSERT_TRUE(in) << "common/testdata/anchor_distance.json";
  const auto cases = nlohmann::json::parse(in)["cases"];
  // An empty list would skip the loop and pass without checking a distance.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const double want = c["metres"];
    // The tolerance is one part in a million but at least 1e-6 m, since a relative tolerance alone
    // would be 0 for two equal points. At 1000 m it allows 0.001 m.
    EXPECT_NEAR(distance_m(c["from"]["lat"], c["from"]["lon"], c["to"]["lat"], c["to"]["lon"]), want,
                std::max(1e-6, want * 1e-6))
        << c["name"];
  }
}

nlohmann::json shared_tracks() {
  std::ifstream in(testing_support::source_path("common/testdata/anchor_tracks.json"));
  // Gtest's ASSERT macros return without a value and so cannot be used in a function that returns
  // one. EXPECT marks the test failed and the function goes on.
  EXPECT_TRUE(in) << "common/testdata/anchor_tracks.json";
  return in ? nlohmann::json::parse(in) : nlohmann::json::object();
}

// What each fix of a shared track raises at the hub: "k drag" ("anchor.motion"), "k recovered"
// (the drag ended) and "k warn" ("anchor.warn.motion"), for fix k counted from 1.
std::vector<std::string> hub_events(const nlohmann::json& point, const nlohmann::json& track) {
  AnchorWatchSettings settings;
  settings.anchor_armed = true;
  settings.lat = point["lat"];
  settings.lon = point["lon"];
  settings.radiusM = track["radiusM"];
  // A track without a warn ring gets 0, which turns the ring off.
  settings.warnM = track.value("warnM", 0.0);
  settings.sig = 42;
  AnchorWatchState state;
  std::int64_t now = 1'700'000'000'000;
  std::vector<std::string> raised;
  int k = 0;
  for (const auto& f : track["fixes"]) {
    const std::string at = std::to_string(++k) + " ";
    NmeaFix fix;
    // A null distance stands for a fix without a position and becomes a latitude that is not a
    // number.
    fix.lat = f["m"].is_null() ? std::nan("") : settings.lat + f["m"].get<double>() * degrees_per_metre;
    fix.lon = settings.lon;
    if (f.contains("acc")) fix.acc = f["acc"].get<double>();
    if (f.contains("hdop")) fix.hdop = f["hdop"].get<double>();
    if (f.contains("sats")) fix.sats = f["sats"].get<std::uint32_t>();
    // Read before the judgement because the end of a drag raises no event; it shows only as this
    // flag going from true to false.
    const bool was_dragging = state.anchor_alerted;
    now += 1000;
    const auto out = judge_anchor_fix(state, settings, {fix, f.value("age", 0.0)}, now, false);
    // Warnings are held back so that the list for one fix runs drag, recovered, warn. A fix that
    // ends a drag and warns at once, such as the last of 33, 60, 33 m with 5 m accuracy on circles
    // of 50 and 30 m, gives "3 recovered" before "3 warn".
    std::vector<std::string> warned;
    for (const auto& e : out.events) {
      if (e.name == "anchor.motion") {
        raised.push_back(at + "drag");
      } else if (e.name == "anchor.warn.motion") {
        warned.push_back(at + "warn");
      } else {
        // No zone is armed here, so any other event name is an error.
        ADD_FAILURE() << e.name << " at fix " << k;
      }
    }
    if (was_dragging && !state.anchor_alerted) raised.push_back(at + "recovered");
    raised.insert(raised.end(), warned.begin(), warned.end());
  }
  return raised;
}

// Whole tracks the front end's ring judgement is tested from too
// (app/web/alarms/anchor_watch/anchor_judgement.test.ts): both raise the same from each.
TEST(AnchorJudgement, TheSharedTracks) {
  const auto file = shared_tracks();
  ASSERT_FALSE(file["tracks"].empty());
  for (const auto& track : file["tracks"]) {
    // Compares whole lists. Because each text carries the number of its fix, an event one fix
    // early or late fails as surely as a missing one.
    EXPECT_EQ(hub_events(file["anchor"], track), track["events"].get<std::vector<std::string>>()) << track["name"];
  }
}

// Where the two programs are meant to judge apart, each named with why: the hub raises its own list,
// and the two lists do differ.
TEST(AnchorJudgement, TheNamedDifferences) {
  const auto file = shared_tracks();
  ASSERT_FALSE(file["differences"].empty());
  for (const auto& difference : file["differences"]) {
    EXPECT_EQ(hub_events(file["anchor"], difference), difference["hub"].get<std::vector<std::string>>())
        << difference["name"];
    // Compares the two lists in the data file with each other, so an entry whose programs have
    // come to agree fails here and does not linger as a difference.
    EXPECT_NE(difference["hub"], difference["page"]) << difference["name"] << " is no difference";
    EXPECT_FALSE(difference.value("why", "").empty()) << difference["name"];
  }
}

TEST(AnchorJudgement, HaversineOnTheHubsSphere) {
  EXPECT_DOUBLE_EQ(distance_m(0, 0, 0, 0), 0);
  // A quarter of a great circle: π/2 × 6,371,000 m.
  EXPECT_NEAR(distance_m(0, 0, 90, 0), M_PI / 2 * 6'371'000, 1e-6);
  // Half a great circle, the greatest distance there is on the sphere, where the haversine term
  // reaches 1.
  EXPECT_NEAR(distance_m(0, 0, 0, 180), M_PI * 6'371'000, 1e-6);
  // The latitudes differ by 0.000638 degrees, and at about 111,195 m to the degree that is 70.94
  // m.
  EXPECT_NEAR(distance_m(anchor_lat, anchor_lon, 51.500123, -1.250456), 70.94, 0.01);
  // Ties north() to distance_m: the distances in the other tests mean what they say only while
  // this holds.
  EXPECT_NEAR(distance_m(anchor_lat, anchor_lon, north(71).lat, anchor_lon), 71, 1e-6);
}

TEST(AnchorJudgement, EventParamsRoundTheRawValues) {
  NmeaFix fix;
  fix.lat = 51.5001234;
  fix.lon = -1.25;
  const ReportParams expected{{"dist", "71"}, {"limit", "50"}, {"lat", "51.500123"}, {"lon", "-1.250000"}};
  // 70.5 is a half and goes up to 71, and 49.6 gives 50. The latitude loses its seventh decimal,
  // while the longitude is filled up with zeros to six.
  EXPECT_EQ(watch_event_params(70.5, 49.6, fix), expected);

  struct Case {
    double value;
    std::string text;
  } cases[] = {
      {12.5, "13"},
      {12.4, "12"},
      {-2.5, "-3"},
      {std::nan(""), "0"},
      {1e30, "9223372036854775807"},
      {-1e30, "-9223372036854775808"},
      {std::numeric_limits<double>::infinity(), "9223372036854775807"},
  };
  // The last four cases have no 64-bit integer of their own. Converting such a double directly is
  // undefined in C++, so the range has to be checked before the cast.
  for (const auto& c : cases) EXPECT_EQ(rounded_whole_text(c.value), c.text) << c.value;
}

// The limits themselves still count as reliable: an HDOP of 5.0, 4 satellites, and an age of
// exactly 180 s, or 90 s with the anchor armed. One bad value is enough to make a fix unreliable,
// and a value that is absent does not count against it.
TEST(AnchorJudgement, ReliabilityFromHdopSatsAndAge) {
  struct Case {
    std::optional<double> hdop;
    std::optional<std::uint32_t> sats;
    double age;
    std::optional<AnchorWatchSettings> settings;
    bool unreliable;
  } cases[] = {
      {5.0, 4, 0, std::nullopt, false},
      {5.1, std::nullopt, 0, std::nullopt, true},
      {std::nullopt, 3, 0, std::nullopt, true},
      {std::nullopt, std::nullopt, 180, std::nullopt, false},  // nothing armed: 180 s window
      {std::nullopt, std::nullopt, 180.5, std::nullopt, true},
      {std::nullopt, std::nullopt, 90, anchor(50), false},  // armed: 3 × sampleSec (30)
      {std::nullopt, std::nullopt, 90.5, anchor(50), true},
      {std::nullopt, std::nullopt, 100, zone(50, 3), false},  // only the zone: 180 s window
  };
  for (const auto& c : cases) {
    Judging run;
    run.settings = c.settings;
    // Lies on the anchor point itself, so nothing but the quality values and the age varies
    // between the cases.
    NmeaFix fix = north(0, c.hdop);
    fix.sats = c.sats;
    run.judge(fix, false, c.age);
    EXPECT_EQ(run.state.unreliable, c.unreliable) << c.age;
  }
}

// With a 50 m radius and 10 m accuracy the edge lies at 60 m, so 59 m is inside and 61 m is not.
// Without a usable accuracy the edge is the radius, and 50 m exactly is still inside.
TEST(AnchorJudgement, AccuracyWidensTheCircle) {
  struct Case {
    double metres;
    std::optional<double> acc;
    Inside inside;
  } cases[] = {
      {59, 10, Inside::inside},
      {61, 10, Inside::outside},
      {50, std::nullopt, Inside::inside},
      {51, -5, Inside::outside},  // a negative accuracy counts as none
      // A non-finite accuracy counts as none too: infinite slack would keep every fix inside.
      {51, std::numeric_limits<double>::infinity(), Inside::outside},
      {51, std::numeric_limits<double>::quiet_NaN(), Inside::outside},
  };
  for (const auto& c : cases) {
    Judging run;
    run.settings = anchor(50);
    NmeaFix fix = north(c.metres);
    fix.acc = c.acc;
    run.judge(fix);
    EXPECT_EQ(run.state.inside, c.inside) << c.metres;
    // The stored distance is the measured one. The accuracy shifts the edge of the circle and is
    // not taken off the distance.
    EXPECT_NEAR(*run.state.distance, c.metres, 1e-6);
  }
}

// With a 50 m radius and 5 m accuracy, a fix beyond 55 m raises at once, while one between 50 and
// 55 m needs a second to confirm it. The way back mirrors this: 10 m is inside by more than the
// accuracy and ends the drag at once, while 48 m needs another inside fix. A fix at 52 m during a
// drag lies outside the radius and so goes on counting as out.
TEST(AnchorJudgement, AnchorAlarmFromOneFarFixOrTwoOutside) {
  struct Step {
    double metres;
    std::optional<double> hdop;
    std::string events;
    // Expected after the step. The streak goes on counting past the alarm, stays put on an
    // unreliable fix and drops to 0 on the first reliable fix inside, even where the drag itself
    // lasts one fix longer.
    std::uint32_t streak;
    bool dragging;
  };
  struct Case {
    std::string name;
    std::vector<Step> steps;
  } cases[] = {
      {"out within the accuracy then in raises nothing", {{52, {}, "", 1, false}, {20, {}, "", 0, false}}},
      {"two out raise once, later ones nothing",
       {{52, {}, "", 1, false}, {52, {}, "anchor.motion", 2, true}, {80, {}, "", 3, true}, {90, {}, "", 4, true}}},
      {"one beyond by more than the accuracy raises at once", {{71, {}, "anchor.motion", 1, true}}},
      {"unreliable neither counts nor resets",
       {{52, {}, "", 1, false}, {20, 6.0, "", 1, false}, {52, {}, "anchor.motion", 2, true}}},
      {"unreliable outside does not count",
       {{52, {}, "", 1, false}, {71, 6.0, "", 1, false}, {52, {}, "anchor.motion", 2, true}}},
      {"unreliable inside never ends the drag", {{71, {}, "anchor.motion", 1, true}, {10, 6.0, "", 1, true}}},
      {"back inside re-arms the alarm",
       {{52, {}, "", 1, false},
        {52, {}, "anchor.motion", 2, true},
        {10, {}, "", 0, false},
        {52, {}, "", 1, false},
        {52, {}, "anchor.motion", 2, true}}},
      {"inside only with the accuracy keeps dragging", {{71, {}, "anchor.motion", 1, true}, {52, {}, "", 2, true}}},
      {"two inside within the accuracy end the drag",
       {{71, {}, "anchor.motion", 1, true}, {48, {}, "", 0, true}, {47, {}, "", 0, false}}},
  };
  for (const auto& c : cases) {
    // A new run for each case, since a drag left over from the last one would keep the next alarm
    // from being raised.
    Judging run;
    run.settings = anchor(50);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const auto& step = c.steps[i];
      EXPECT_EQ(run.names(north_within(step.metres, 5, step.hdop)), step.events) << c.name << " step " << i;
      EXPECT_EQ(run.state.anchor_streak, step.streak) << c.name << " step " << i;
      EXPECT_EQ(run.state.anchor_alerted, step.dragging) << c.name << " step " << i;
    }
  }
}

// Infinite accuracy is treated as none, so 71 m is beyond the 50 m radius with no slack and one
// fix is enough. The second fix raises nothing because the drag is already on.
TEST(AnchorJudgement, InfiniteAccuracyStillRaisesTheAnchorAlarm) {
  Judging run;
  run.settings = anchor(50);
  NmeaFix fix = north(71);
  fix.acc = std::numeric_limits<double>::infinity();
  EXPECT_EQ(run.names(fix), "anchor.motion");
  EXPECT_EQ(run.state.anchor_streak, 1u);
  EXPECT_EQ(run.names(fix), "");
}

// The fix at 52 m makes the streak 1, the broken one leaves it there, and the next at 52 m makes
// it 2 and raises the alarm. Had the broken fix reset the streak, the last would have counted as
// the first again.
TEST(AnchorJudgement, FixWithoutAPositionNeitherCountsNorResets) {
  Judging run;
  run.settings = anchor(50);
  run.judge(north_within(52, 5));
  NmeaFix broken = north(0);
  broken.lat = std::nan("");
  EXPECT_TRUE(run.judge(broken).events.empty());
  EXPECT_TRUE(run.state.unreliable);
  EXPECT_EQ(run.state.anchor_streak, 1u);
  EXPECT_EQ(run.names(north_within(52, 5)), "anchor.motion");
  // Nor does it end the drag.
  run.judge(broken);
  EXPECT_TRUE(run.state.anchor_alerted);
  EXPECT_EQ(run.state.anchor_streak, 2u);
}

// The limit is the plain radius. 71 m north adds about 0.0006385 degrees to 51.499485, which
// rounds to 51.500124.
TEST(AnchorJudgement, AnchorEventCarriesDistanceLimitAndPosition) {
  Judging run;
  run.settings = anchor(50);
  const auto out = run.judge(north(71));
  ASSERT_EQ(out.events.size(), 1u);
  const ReportParams expected{{"dist", "71"}, {"limit", "50"}, {"lat", "51.500124"}, {"lon", "-1.250456"}};
  EXPECT_EQ(out.events[0].params, expected);
  EXPECT_TRUE(run.state.anchor_alerted);
}

// With a 30 m ring and 5 m accuracy, 33 m needs a second fix while 40 m lies beyond 35 m and warns
// at once. A fix at 60 m is the anchor alarm's business and leaves the warn count alone, so in 33,
// 60, 33 the last fix is the second that counts. A fix at 20 m sets the count back, so the 33 m
// after it is a first one again.
TEST(AnchorJudgement, WarnRingCountsOnlyInsideTheCircle) {
  struct Case {
    std::string name;
    double warn;
    std::vector<double> metres;
    std::vector<std::string> events;
  } cases[] = {
      {"two past within the accuracy warn once", 30, {33, 33, 45}, {"", "anchor.warn.motion", ""}},
      {"one past by more than the accuracy warns at once", 30, {40}, {"anchor.warn.motion"}},
      {"a drag in between keeps the warn count", 30, {33, 60, 33}, {"", "anchor.motion", "anchor.warn.motion"}},
      {"inside the warn ring clears it", 30, {33, 20, 33}, {"", "", ""}},
      {"no warn ring, no warning", 0, {40, 40, 40}, {"", "", ""}},
      {"outside the circle raises the anchor alarm, not the warning", 30, {33, 60, 60}, {"", "anchor.motion", ""}},
  };
  for (const auto& c : cases) {
    Judging run;
    run.settings = anchor(50, c.warn);
    for (std::size_t i = 0; i < c.metres.size(); ++i) {
      EXPECT_EQ(run.names(north_within(c.metres[i], 5)), c.events[i]) << c.name << " step " << i;
    }
  }
}

// The zone waits for its set number of fixes outside in a row. One fix inside both clears the
// count and re-arms the alarm: with a streak of 1 the fourth fix raises again, while with a streak
// of 3 it is merely the first of a new row.
TEST(AnchorJudgement, ZoneAlarmAfterItsStreak) {
  struct Case {
    std::uint32_t streak;
    std::vector<double> metres;
    std::vector<std::string> events;
  } cases[] = {
      {1, {300, 300, 100, 300}, {"zone.motion", "", "", "zone.motion"}},
      {3, {300, 300, 300, 300}, {"", "", "zone.motion", ""}},
      {3, {300, 300, 100, 300}, {"", "", "", ""}},
  };
  for (const auto& c : cases) {
    Judging run;
    run.settings = zone(200, c.streak);
    for (std::size_t i = 0; i < c.metres.size(); ++i) {
      EXPECT_EQ(run.names(north(c.metres[i])), c.events[i]) << c.streak << " step " << i;
    }
    // With no anchor armed, `inside` follows the zone and tells where the last fix lay, whether or
    // not an alarm was raised.
    EXPECT_EQ(run.state.inside, c.metres.back() > 200 ? Inside::outside : Inside::inside);
  }
}

TEST(AnchorJudgement, AnchorThenZoneFromOneFix) {
  Judging run;
  AnchorWatchSettings both = anchor(50);
  both.zone_armed = true;
  both.zoneCy = anchor_lat;
  both.zoneCx = anchor_lon;
  both.zoneR = 60;
  both.zoneStreak = 1;
  run.settings = both;
  // 71 m lies beyond both 50 and 60 m, and a zone streak of 1 lets the same fix raise both. The
  // anchor event comes first in the list.
  EXPECT_EQ(run.names(north(71)), "anchor.motion,zone.motion");
  // With both armed, the distance is the anchor's.
  EXPECT_NEAR(*run.state.distance, 71, 1e-6);
}

// A speed of 1.5 kn counts as moving and 1.4 kn does not. The two moving fixes must follow each
// other, so the still one in the middle case sends the count back to the start. A missing speed is
// not taken as movement.
TEST(AnchorJudgement, UnderwayStartsAfterTwoMovingFixes) {
  struct Case {
    std::string name;
    std::vector<std::optional<double>> sog;
    std::vector<UnderwayChange> changes;
  } cases[] = {
      {"two at 1.5 kn", {1.5, 1.5}, {UnderwayChange::none, UnderwayChange::started}},
      {"moving, still, moving", {2.0, 1.4, 2.0}, {UnderwayChange::none, UnderwayChange::none, UnderwayChange::none}},
      {"no speed and no sample position",
       {std::nullopt, std::nullopt, std::nullopt},
       {UnderwayChange::none, UnderwayChange::none, UnderwayChange::none}},
  };
  for (const auto& c : cases) {
    Judging run;
    for (std::size_t i = 0; i < c.sog.size(); ++i) {
      // Nothing armed: only the first fix is a sample, and the caller does not record it here, so
      // the sample position never helps.
      EXPECT_EQ(run.judge(north(100.0 * i, std::nullopt, c.sog[i])).underway_change, c.changes[i])
          << c.name << " step " << i;
    }
  }
}

TEST(AnchorJudgement, DistanceFromTheLastSampleCountsAsMoving) {
  Judging run;
  // Set here as the evaluation would after reporting a sample. These fixes carry no speed, so the
  // distance from this point is all that can count as movement.
  run.state.last_sample_position = GeoPoint{anchor_lat, anchor_lon};
  EXPECT_EQ(run.judge(north(49)).underway_change, UnderwayChange::none);
  EXPECT_EQ(run.state.underway_streak, 0u);
  // 49 m did not count but 51 m does, so the streak is now 1, and the fix at 60 m brings the
  // second that starts the passage.
  EXPECT_EQ(run.judge(north(51)).underway_change, UnderwayChange::none);
  EXPECT_EQ(run.judge(north(60)).underway_change, UnderwayChange::started);
  EXPECT_TRUE(run.state.underway);
  // The start uses up the streak, so it is 0 again and not 2.
  EXPECT_EQ(run.state.underway_streak, 0u);
}

// At rest means staying less than 25 m from the stop reference. The passage ends once that has
// lasted 300,000 ms, with the limit itself included: 24 m after 299,999 ms is one millisecond
// short.
TEST(AnchorJudgement, UnderwayStopsAfterFiveMinutesAtRest) {
  struct Case {
    double metres;
    std::int64_t after_ms;
    bool underway;
  } cases[] = {{24, 299'999, true}, {24, 300'000, false}, {26, 300'000, true}};
  for (const auto& c : cases) {
    AnchorWatchState state;
    state.underway = true;
    const std::int64_t t0 = 1'000'000;
    // The first slow fix while underway sets the reference that the five minutes are counted from.
    auto out = judge_anchor_fix(state, std::nullopt, {north(0, std::nullopt, 0.2), 0}, t0, false);
    ASSERT_TRUE(state.stop_reference);
    EXPECT_EQ(state.stop_reference->at_ms, t0);
    out = judge_anchor_fix(state, std::nullopt, {north(c.metres, std::nullopt, 0.4), 0}, t0 + c.after_ms, false);
    EXPECT_EQ(state.underway, c.underway) << c.metres << " m after " << c.after_ms;
    EXPECT_EQ(out.underway_change, c.underway ? UnderwayChange::none : UnderwayChange::stopped);
    // 25 m or more moves the stop reference to the new fix.
    if (c.metres >= 25) {
      EXPECT_EQ(state.stop_reference->at_ms, t0 + c.after_ms);
    }
  }
}

// 0.5 kn is already too fast for rest, and the second fix has speed 0 but an HDOP of 6.0. Both
// take the reference away without ending the passage, so the five minutes have to start anew.
TEST(AnchorJudgement, SpeedOrAnUnreliableFixDropsTheStopReference) {
  for (const auto& fix : {north(0, std::nullopt, 0.5), north(0, 6.0, 0.0)}) {
    AnchorWatchState state;
    state.underway = true;
    // A fix with no speed at all still sets the reference.
    judge_anchor_fix(state, std::nullopt, {north(0), 0}, 1000, false);
    ASSERT_TRUE(state.stop_reference);
    judge_anchor_fix(state, std::nullopt, {fix, 0}, 2000, false);
    EXPECT_FALSE(state.stop_reference);
    EXPECT_TRUE(state.underway);
  }
}

TEST(AnchorJudgement, UnderwaySamplesAtStartStopAndEveryFiveMinutes) {
  AnchorWatchState state;
  std::int64_t now = 0;
  auto judge = [&](std::int64_t step, double sog) {
    // Steps add up: the passage starts at 2,000 ms, the fixes at 102,000 and 301,999 ms come too
    // soon, and the one at 302,000 ms is due. The stop reference is set at 303,000 ms and the stop
    // follows at 603,000 ms.
    now += step;
    return judge_anchor_fix(state, std::nullopt, {north(0, std::nullopt, sog), 0}, now, false).sample;
  };
  EXPECT_TRUE(judge(1000, 5));  // first fix with nothing armed
  // Done by the caller in real use. Without a kept position a fix is a sample whenever nothing is
  // armed, which would hide that the next one is a sample because the passage starts.
  state.last_sample_position = GeoPoint{north(0).lat, anchor_lon};
  EXPECT_TRUE(judge(1000, 5));  // started
  EXPECT_FALSE(judge(100'000, 5));
  EXPECT_FALSE(judge(199'999, 5));  // 299,999 ms after the last sample
  EXPECT_TRUE(judge(1, 5));
  EXPECT_FALSE(judge(1000, 0));    // stop reference set
  EXPECT_TRUE(judge(300'000, 0));  // stopped
  EXPECT_FALSE(state.underway);
}

// Withdrawing the settings asks for one more sample. A fix that is a sample because of the lease
// does not settle that request, which stays pending until a fix without a lease has been judged.
TEST(AnchorJudgement, LeaseMakesEveryFixASampleAndDisarmWaitsForIt) {
  Judging run;
  run.settings = anchor(50);
  EXPECT_FALSE(run.judge(north(0)).sample);  // armed, close to the anchor
  EXPECT_TRUE(run.judge(north(0), true).sample);
  run.settings.reset();  // withdrawn
  EXPECT_TRUE(run.judge(north(0), true).sample);
  EXPECT_TRUE(run.state.disarm_pending);  // the lease took the sample
  EXPECT_TRUE(run.judge(north(0)).sample);
  EXPECT_FALSE(run.state.disarm_pending);
  // With a position kept and the boat on that very spot, no reason for a sample is left.
  run.state.last_sample_position = GeoPoint{north(0).lat, anchor_lon};
  EXPECT_FALSE(run.judge(north(0)).sample);
}

TEST(AnchorJudgement, NothingArmedSamplesEveryFixUntilASamplePositionIsKept) {
  Judging run;
  EXPECT_TRUE(run.judge(north(0)).sample);
  // Set by the judgement, since a new state starts as outside.
  EXPECT_EQ(run.state.inside, Inside::unknown);
  EXPECT_FALSE(run.state.distance);
  EXPECT_TRUE(run.judge(north(0)).sample);  // the caller keeps the sample position, not the judgement
}

// The boat must move more than 50 m and more than twice the accuracy. At 60 m an accuracy of 31 m
// asks for 62 m and gives no sample, while 29 m asks for 58 m and gives one.
TEST(AnchorJudgement, NothingArmedSamplesAfterFiftyMetresAndTwiceTheAccuracy) {
  struct Case {
    double metres;
    std::optional<double> acc;
    bool sample;
  } cases[] = {{49, std::nullopt, false}, {51, std::nullopt, true}, {60, 31, false}, {60, 29, true}};
  for (const auto& c : cases) {
    AnchorWatchState state;
    state.last_sample_position = GeoPoint{anchor_lat, anchor_lon};
    NmeaFix fix = north(c.metres);
    fix.acc = c.acc;
    EXPECT_EQ(judge_anchor_fix(state, std::nullopt, {fix, 0}, 1000, false).sample, c.sample) << c.metres;
  }
}

// The first fix at 52 m is within the accuracy and only counts. The second starts the drag and is
// itself a sample, as is the next while the drag lasts. The fix at 10 m ends the drag before the
// sample is decided, so it is not one.
TEST(AnchorJudgement, ArmedAtRestSamplesOnlyWhileFar) {
  Judging run;
  run.settings = anchor(50);
  EXPECT_FALSE(run.judge(north_within(52, 5)).sample);
  EXPECT_TRUE(run.judge(north_within(52, 5)).sample);  // dragging
  EXPECT_TRUE(run.judge(north_within(52, 5)).sample);
  EXPECT_FALSE(run.judge(north_within(10, 5)).sample);  // the drag ended
  EXPECT_TRUE(run.judge(north(71)).sample);             // one far fix drags at once
}

TEST(AnchorJudgement, NewSignatureClearsAlarmsButNotUnderway) {
  Judging run;
  run.settings = anchor(50);
  run.judge(north(71));
  run.judge(north(71));
  // The fields are set by hand to values other than the cleared ones; otherwise the checks below
  // could not tell a field that was cleared from one that was left alone.
  run.state.underway = true;
  run.state.underway_streak = 1;
  run.state.warn_streak = 4;
  run.state.anchor_inside_streak = 1;
  run.state.warn_inside_streak = 3;
  run.state.zone_alerted = true;
  apply_watch_signature(run.state, true, 43);
  EXPECT_EQ(run.state.sig, 43u);
  EXPECT_EQ(run.state.anchor_streak, 0u);
  EXPECT_EQ(run.state.anchor_inside_streak, 0u);
  EXPECT_EQ(run.state.warn_streak, 0u);
  EXPECT_EQ(run.state.warn_inside_streak, 0u);
  EXPECT_FALSE(run.state.anchor_alerted);
  EXPECT_FALSE(run.state.zone_alerted);
  EXPECT_TRUE(run.state.underway);
  EXPECT_EQ(run.state.underway_streak, 1u);
  EXPECT_FALSE(run.state.disarm_pending);

  // The same signature again changes nothing but the armed flag.
  run.state.anchor_streak = 1;
  apply_watch_signature(run.state, false, 43);
  EXPECT_EQ(run.state.anchor_streak, 1u);
  EXPECT_FALSE(run.state.anchor_armed);

  // Going from 43 to 0 is a withdrawal and asks for a last sample. A fresh state is at 0 already,
  // so for it nothing is withdrawn.
  apply_watch_signature(run.state, false, 0);
  EXPECT_TRUE(run.state.disarm_pending);
  AnchorWatchState fresh;
  apply_watch_signature(fresh, false, 0);
  EXPECT_FALSE(fresh.disarm_pending);
}

TEST(AnchorJudgement, StateKeepsTheJudgedFix) {
  AnchorWatchState state;
  // Both the HDOP and the age are well within their limits, so the fix is reliable and counts.
  const JudgedFix judged{north(30, 1.2), 4.5};
  judge_anchor_fix(state, anchor(50), judged, 123'456, false);
  EXPECT_EQ(state.last_fix, judged);
  EXPECT_EQ(state.judged_at, 123'456);
  EXPECT_EQ(state.inside, Inside::inside);
  EXPECT_FALSE(state.unreliable);
  // The judgement aligns the state to the settings by itself; no earlier call to
  // apply_watch_signature is needed.
  EXPECT_EQ(state.sig, 42u);
  EXPECT_TRUE(state.anchor_armed);
}

}  // namespace
}  // namespace hub
