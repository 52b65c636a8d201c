/*
 * Checks how a watch object becomes watch settings and how those reach the live state, with JSON
 * text standing for the check-in answer. Number reading comes first, then the parser's outcomes
 * and bounds, then replacement, which feeds the parser's result into a PositionLiveState. The
 * replacement tests keep one state through several steps, so each step builds on those before it
 * and cannot be moved.
 */
#include "hub/position/anchor_settings.hpp"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hub/position/position_live.hpp"

namespace hub {
namespace {

using nlohmann::json;
using Outcome = AnchorSettingsOutcome;

TEST(AnchorSettings, NumbersFromJsonNumbersOrTexts) {
  // The escapes in "e" become a no-break space and an em space, so trimming has to go beyond ASCII
  // blanks for it to read as 7. "k" overflows a double and gives none, while "l", 2^64 - 1, has no
  // exact double and rounds to 2^64.
  const json object = json::parse(R"({"a": 42, "b": -3, "c": 1.5, "d": " 12.5 ", "e": "\u00a07\u2003", "f": "x",
      "g": true, "h": null, "i": "inf", "j": "nan", "k": "1e400", "l": 18446744073709551615, "m": "", "n": [1]})");
  struct Case {
    std::string key;
    std::optional<double> value;
  } cases[] = {
      {"a", 42}, {"b", -3}, {"c", 1.5},      {"d", 12.5}, {"e", 7},  {"f", {}},
      {"g", {}}, {"h", {}}, {"i", {}},       {"j", {}},   {"k", {}}, {"l", 1.8446744073709552e19},
      {"m", {}}, {"n", {}}, {"missing", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(settings_number(object, c.key), c.value) << c.key;
  EXPECT_EQ(settings_number(json::array(), "a"), std::nullopt);
}

// A signature loses its fraction before it is judged, so 0.5 disarms like 0, and 0 does so even
// beside a complete anchor. A signature of 7 with neither a complete anchor nor a zone is unusable
// rather than a disarm, so such an answer cannot end a watch. Latitude and longitude 0 are a real
// position, and member names are case-sensitive.
TEST(AnchorSettings, ThreeOutcomes) {
  struct Case {
    std::string body;
    Outcome outcome;
  } cases[] = {
      {R"(null)", Outcome::unusable},
      {R"([1, 2])", Outcome::unusable},
      {R"({})", Outcome::unusable},
      {R"({"sig": -1, "lat": 1, "lon": 2, "radiusM": 50})", Outcome::unusable},
      {R"({"sig": "x", "lat": 1, "lon": 2, "radiusM": 50})", Outcome::unusable},
      {R"({"sig": 0, "lat": 1, "lon": 2, "radiusM": 50})", Outcome::disarm},
      {R"({"sig": 0.5})", Outcome::disarm},
      {R"({"sig": 7})", Outcome::unusable},
      {R"({"sig": 7, "lat": 1, "lon": 2, "radiusM": 0})", Outcome::unusable},
      {R"({"sig": 7, "lat": 1, "lon": 2, "radiusM": -5})", Outcome::unusable},
      {R"({"sig": 7, "lat": 1, "radiusM": 50})", Outcome::unusable},
      {R"({"sig": 7, "Lat": 1, "lon": 2, "radiusM": 50})", Outcome::unusable},
      {R"({"sig": 7, "lat": 0, "lon": 0, "radiusM": 50})", Outcome::settings},
      {R"({"sig": 7, "zoneCy": 1, "zoneCx": 2, "zoneR": 100})", Outcome::settings},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_anchor_settings(json::parse(c.body)).outcome, c.outcome) << c.body;
}

TEST(AnchorSettings, ReadsAndBoundsTheMembers) {
  // Out-of-range values move to their bound instead of spoiling the whole object: warnM -3 becomes
  // 0, hbSec 3 becomes 10 and sampleSec 1 becomes 5. zoneStreak 2.7 loses its fraction, and the
  // unknown member is ignored.
  const auto read = parse_anchor_settings(json::parse(
      R"({"sig": " 42 ", "lat": "51.499485", "lon": -1.250456, "radiusM": "50", "warnM": -3,
          "zoneCy": 1, "zoneCx": 2, "zoneR": 300, "zoneStreak": 2.7, "hbSec": 3, "sampleSec": 1, "other": 1})"));
  ASSERT_EQ(read.outcome, Outcome::settings);
  AnchorWatchSettings expected;
  expected.anchor_armed = true;
  expected.lat = 51.499485;
  expected.lon = -1.250456;
  expected.radiusM = 50;
  expected.warnM = 0;
  expected.zone_armed = true;
  expected.zoneCy = 1;
  expected.zoneCx = 2;
  expected.zoneR = 300;
  expected.zoneStreak = 2;
  expected.sig = 42;
  expected.hbSec = 10;
  expected.sampleSec = 5;
  EXPECT_EQ(read.settings, expected);

  // Huge values saturate at the largest of their type: sig 1e30 gives 2^64 - 1 and zoneStreak 1e12
  // gives 2^32 - 1. A warnM of 30 beside a zone alone reads as 0, since the ring belongs to an
  // anchor.
  struct Case {
    std::string body;
    std::uint32_t zone_streak;
    std::uint64_t sig, hb, sample;
    double warn;
  } cases[] = {
      {R"({"sig": 9.9, "zoneCy": 1, "zoneCx": 2, "zoneR": 1, "warnM": 30})", 3, 9, 60, 30, 0},
      {R"({"sig": 1e30, "zoneCy": 1, "zoneCx": 2, "zoneR": 1, "zoneStreak": 0, "hbSec": 90.5, "sampleSec": 60})", 1,
       18446744073709551615u, 90, 60, 0},
      {R"({"sig": 5, "zoneCy": 1, "zoneCx": 2, "zoneR": 1, "zoneStreak": 1e12})", 4294967295u, 5, 60, 30, 0},
      {R"({"sig": 5, "lat": 1, "lon": 2, "radiusM": 50, "warnM": "30"})", 3, 5, 60, 30, 30},
  };
  for (const auto& c : cases) {
    const auto r = parse_anchor_settings(json::parse(c.body));
    ASSERT_EQ(r.outcome, Outcome::settings) << c.body;
    // The last row has no zone, so its streak column is not compared.
    if (r.settings.zone_armed) {
      EXPECT_EQ(r.settings.zoneStreak, c.zone_streak) << c.body;
    }
    EXPECT_EQ(r.settings.sig, c.sig) << c.body;
    EXPECT_EQ(r.settings.hbSec, c.hb) << c.body;
    EXPECT_EQ(r.settings.sampleSec, c.sample) << c.body;
    EXPECT_EQ(r.settings.warnM, c.warn) << c.body;
  }
}

// Each step applies one watch object and expects the line logged (empty: nothing logged).
TEST(AnchorSettings, ReplacementLogsEachChangeOnce) {
  struct Step {
    std::string body;
    std::string line;
  } steps[] = {
      {R"({"sig": 0})", ""},  // disarm with nothing armed
      {R"({"sig":42,"lat":51.499485,"lon":-1.250456,"radiusM":50})",
       "watch: armed (sig 42, anchor radius 50m warn 0m)"},
      {R"({"sig":42,"lat":51.499485,"lon":-1.250456,"radiusM":80})", ""},  // same signature
      {R"(null)", ""},
      {R"({"sig": 7})", ""},
      {R"({"sig":43,"lat":1,"lon":2,"radiusM":12.5,"warnM":7.25,"zoneCy":1,"zoneCx":2,"zoneR":200})",
       "watch: armed (sig 43, anchor radius 12.5m warn 7.25m, zone radius 200m streak 3)"},
      {R"({"sig":44,"zoneCy":1,"zoneCx":2,"zoneR":1e21,"zoneStreak":5})",
       "watch: armed (sig 44, zone radius 1000000000000000000000m streak 5)"},
      {R"({"sig": 0})", "watch: disarmed by cloud config"},
      {R"({"sig": 0})", ""},
  };
  // Shared by all steps: the radius of 80 logs nothing because signature 42 is already in force,
  // and the final disarm is silent because the one before it cleared the settings.
  PositionLiveState live;
  for (const auto& step : steps) {
    const auto line = replace_watch_settings(live, parse_anchor_settings(json::parse(step.body)));
    EXPECT_EQ(line.value_or(""), step.line) << step.body;
  }
  EXPECT_FALSE(live.watch_settings);
}

TEST(AnchorSettings, ReplacementAlignsEveryDevice) {
  PositionLiveState live;
  // Indexing creates the two devices: one with a streak that the new signature must reset, one
  // under way, which must stay so.
  live.watch_states["ovi_gps_a"].anchor_streak = 1;
  live.watch_states["ovi_gps_b"].underway = true;
  replace_watch_settings(live, parse_anchor_settings(json::parse(R"({"sig":42,"lat":1,"lon":2,"radiusM":50})")));
  // Ends the test if nothing is in force, as the next line dereferences the optional.
  ASSERT_TRUE(live.watch_settings);
  EXPECT_EQ(live.watch_settings->radiusM, 50);
  for (const auto& [id, state] : live.watch_states) {
    EXPECT_EQ(state.sig, 42u) << id;
    EXPECT_TRUE(state.anchor_armed) << id;
    EXPECT_EQ(state.anchor_streak, 0u) << id;
  }
  EXPECT_TRUE(live.watch_states["ovi_gps_b"].underway);

  // The same signature with other values leaves the settings in force.
  replace_watch_settings(live, parse_anchor_settings(json::parse(R"({"sig":42,"lat":1,"lon":2,"radiusM":80})")));
  EXPECT_EQ(live.watch_settings->radiusM, 50);

  // A disarm reaches each device too: its signature returns to 0 and disarm_pending is set.
  replace_watch_settings(live, parse_anchor_settings(json::parse(R"({"sig":0})")));
  for (const auto& [id, state] : live.watch_states) {
    EXPECT_EQ(state.sig, 0u) << id;
    EXPECT_FALSE(state.anchor_armed) << id;
    EXPECT_TRUE(state.disarm_pending) << id;
  }
}

}  // namespace
}  // namespace hub
