/*
 * Builds watch states by hand and compares the params made from them, as whole lists or by index,
 * so the order of the params counts as well as their text. The time is passed in: a fix's age is
 * the gap between `judged_at` and that time plus the age stored with the fix.
 */
#include "hub/position/position_report.hpp"

#include <gtest/gtest.h>

namespace hub {
namespace {

AnchorWatchState judged_state(std::int64_t judged_at) {
  AnchorWatchState state;
  NmeaFix fix;
  fix.lat = 51.5;
  fix.lon = -1.25;
  fix.sats = 9;
  fix.hdop = 0.94;
  state.last_fix = JudgedFix{fix, 0};
  state.judged_at = judged_at;
  state.inside = Inside::inside;
  state.distance = 12.5;
  state.sig = 42;
  return state;
}

TEST(PositionReport, NoFixYet) {
  AnchorWatchState state;
  state.anchor_streak = 2;
  state.sig = 42;
  const ReportParams expected{{"fixValid", "0"}, {"unreliable", "1"}, {"streak", "2"}, {"anchorsig", "42"}};
  EXPECT_EQ(position_report_json(state, 1000), expected);
}

// 2500 ms after the judgement is 2.5 s, sent as "3"; 12.5 m likewise rounds up to "13", and HDOP
// 0.94 keeps one decimal.
TEST(PositionReport, FreshFix) {
  const ReportParams expected{{"fixValid", "1"},   {"sats", "9"},   {"hdop", "0.9"},
                              {"fixAgeS", "3"},    {"inside", "1"}, {"distFromCenterM", "13"},
                              {"unreliable", "0"}, {"streak", "0"}, {"anchorsig", "42"}};
  EXPECT_EQ(position_report_json(judged_state(1'000'000), 1'002'500), expected);
}

// Freshness is decided on the unrounded age: 90 s is still valid and 90.001 s is not, though both
// are sent as "90". The last case adds 80 s to a stored 10.5 s, so 90.5 s is stale.
TEST(PositionReport, AgeDecidesFreshness) {
  struct Case {
    std::int64_t since_ms;
    double stored_age;
    std::string valid, age, unreliable;
  } cases[] = {
      {90'000, 0, "1", "90", "0"},
      {90'001, 0, "0", "90", "1"},
      {-5'000, 0, "1", "0", "0"},  // the clock went back
      {80'000, 10.5, "0", "91", "1"},
  };
  for (const auto& c : cases) {
    auto state = judged_state(1'000'000);
    state.last_fix->age = c.stored_age;
    const auto params = position_report_json(state, 1'000'000 + c.since_ms);
    EXPECT_EQ(params[0].second, c.valid) << c.since_ms;
    // This index and the next hold only while sats, HDOP, inside and distance are set: a param
    // left out moves the later ones up.
    EXPECT_EQ(params[3], (std::pair<std::string, std::string>{"fixAgeS", c.age})) << c.since_ms;
    EXPECT_EQ(params[6], (std::pair<std::string, std::string>{"unreliable", c.unreliable})) << c.since_ms;
  }
}

// An unset value leaves its param out, and the streak is the larger of 1 and 3.
TEST(PositionReport, OptionalMembersAndStreak) {
  AnchorWatchState state = judged_state(0);
  state.last_fix->fix.sats.reset();
  state.last_fix->fix.hdop.reset();
  state.inside = Inside::unknown;
  state.distance.reset();
  state.unreliable = true;
  state.anchor_streak = 1;
  state.zone_streak = 3;
  state.sig = 0;
  const ReportParams expected{
      {"fixValid", "1"}, {"fixAgeS", "0"}, {"unreliable", "1"}, {"streak", "3"}, {"anchorsig", "0"}};
  EXPECT_EQ(position_report_json(state, 0), expected);

  state.distance = 12.4;
  state.inside = Inside::outside;
  const auto params = position_report_json(state, 0);
  EXPECT_EQ(params[2], (std::pair<std::string, std::string>{"inside", "0"}));
  EXPECT_EQ(params[3], (std::pair<std::string, std::string>{"distFromCenterM", "12"}));
}

}  // namespace
}  // namespace hub
