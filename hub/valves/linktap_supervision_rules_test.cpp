// The numbers of the LinkTap supervision: gateway presence and the waits.

#include "hub/valves/linktap_supervision_rules.hpp"

#include <gtest/gtest.h>

namespace hub {
namespace linktap_supervision_rules_test {
namespace {

using namespace std::chrono_literals;

// Cases are set as offsets from this fixed instant, so no result depends on the real clock.
constexpr std::int64_t T0 = 1'767'225'600'000;
constexpr std::int64_t minute = 60'000;

// Each case is a single step from a hand-made previous presence, not a chain. One millisecond
// short of 30 minutes against exactly 30 pins the limit as inclusive, and 31:30 giving 31 shows
// that minutes are cut, not rounded.
TEST(GatewayPresence, SilenceGoesOfflineAfterThirtyMinutesAndAnAnswerComesBack) {
  struct Case {
    const char* name;
    GatewayPresence previous;
    bool answered;
    std::int64_t now;
    GatewayPresence next;
    const char* event;  // null: no report
    const char* mins;
  } cases[] = {
      {"first answer", {}, true, T0, {T0, false}, nullptr, nullptr},
      {"answering", {T0, false}, true, T0 + minute, {T0 + minute, false}, nullptr, nullptr},
      {"back after 45 min",
       {T0, true},
       true,
       T0 + 45 * minute + 59'999,
       {T0 + 45 * minute + 59'999, false},
       "linktap.gateway.online",
       "45"},
      {"back, never heard", {std::nullopt, true}, true, T0, {T0, false}, "linktap.gateway.online", "0"},
      {"back, clock went back", {T0, true}, true, T0 - minute, {T0 - minute, false}, "linktap.gateway.online", "0"},
      {"first sweep silent", {}, false, T0, {T0, false}, nullptr, nullptr},
      {"already offline", {T0, true}, false, T0 + 90 * minute, {T0, true}, nullptr, nullptr},
      {"silent 29:59", {T0, false}, false, T0 + 30 * minute - 1, {T0, false}, nullptr, nullptr},
      {"silent 30:00", {T0, false}, false, T0 + 30 * minute, {T0, true}, "linktap.gateway.offline", "30"},
      {"silent 31:30", {T0, false}, false, T0 + 31 * minute + 30'000, {T0, true}, "linktap.gateway.offline", "31"},
  };
  for (const auto& c : cases) {
    const auto step = gateway_presence_event(c.previous, "10.0.0.9", "G1", c.answered, c.now);
    EXPECT_EQ(step.presence, c.next) << c.name;
    // Without an event mins is null too, so the case must end here: building a std::string from
    // null is undefined.
    if (!c.event) {
      EXPECT_FALSE(step.report) << c.name;
      continue;
    }
    // ASSERT because the report is dereferenced next; a missing one ends the whole test and later
    // cases do not run.
    ASSERT_TRUE(step.report) << c.name;
    EXPECT_EQ(step.report->device, "lt_gw_G1") << c.name;
    EXPECT_EQ(step.report->event, c.event) << c.name;
    EXPECT_EQ(step.report->params, (std::map<std::string, std::string>{{"host", "10.0.0.9"}, {"mins", c.mins}}))
        << c.name;
  }
}

// Only A1 gets a run; B2 stays as new_linktap_state made it, so these cases also show that an idle
// valve does not change the wait A1 asks for.
LinkTapState washdown_state(std::uint64_t duration_secs, std::int64_t started_ago_ms, bool resume_normal, bool adopted,
                            RunPhase phase = RunPhase::running) {
  auto state = new_linktap_state({"gw", "G1"}, {"A1", "B2"}, ValveProfile{600, 100, false});
  auto& run = state.valves.at("A1").run;
  run.start_ms = T0 - started_ago_ms;
  run.duration_secs = duration_secs;
  run.mode = RunMode::washdown;
  run.resume_normal = resume_normal;
  run.adopted = adopted;
  run.phase = phase;
  return state;
}

// The wait is the time left less the 20 s lead, held within 5 to 60 s: 200 left gives 180, cut to
// 60; 23 left gives 3, raised to 5. The last three cases also have 23 s left but no handover to
// come, so they give 60.
TEST(SupervisionWait, AWashdownAboutToHandOverShortensTheWait) {
  struct Case {
    const char* name;
    LinkTapState state;
    std::uint64_t secs;
  } cases[] = {
      {"no run", new_linktap_state({"gw", "G1"}, {"A1"}, {}), 60},
      {"200 s left", washdown_state(300, 100'000, true, false), 60},
      {"23 s left", washdown_state(300, 277'000, true, false), 5},
      {"10 s left", washdown_state(300, 290'000, true, false), 5},
      {"50 s left", washdown_state(300, 250'500, true, false), 30},
      {"long over", washdown_state(300, 900'000, true, false), 5},
      {"adopted", washdown_state(300, 277'000, true, true), 60},
      {"no resume", washdown_state(300, 277'000, false, false), 60},
      {"handover made", washdown_state(300, 277'000, true, false, RunPhase::handover_planned), 60},
  };
  for (const auto& c : cases) EXPECT_EQ(handover_wake_secs(c.state, T0), c.secs) << c.name;
  // The same run gives 5 s while it has no end reason; once it is ending there is no handover to
  // wake for.
  auto ending = washdown_state(300, 277'000, true, false);
  ending.valves.at("A1").run.end_reason = RunEndReason::manual;
  EXPECT_EQ(handover_wake_secs(ending, T0), 60u);
}

TEST(SupervisionWait, ACloseWaitShorterInWholeSecondsWins) {
  EXPECT_EQ(linktap_wake_delay(std::nullopt, 60), 60s);
  EXPECT_EQ(linktap_wake_delay(4'999ms, 60), 4'999ms);
  EXPECT_EQ(linktap_wake_delay(5'500ms, 5), 5s);  // 5 whole seconds are not below 5
  EXPECT_EQ(linktap_wake_delay(4'999ms, 5), 4'999ms);
  // A close wait can only shorten the result, and 61 is not below 60.
  EXPECT_EQ(linktap_wake_delay(61s, 60), 60s);
}

// The 18-letter id is cut to its first 16, so the second configuration, reordered, repeated and
// with a blank entry, still names the same three valves. One valve fewer or more does not match.
// The host is compared as text, so an added port makes it a different gateway.
TEST(SupervisionState, KeptForIdsThatNameTheSameValves) {
  const auto state = new_linktap_state({"10.0.0.9", "G1"}, {"A1", " B2 ", "ABCDEFGHIJKLMNOPQR"}, {});
  struct Case {
    LinkTapConfig config;
    bool kept;
  } cases[] = {
      {{"10.0.0.9", "G1", {"A1", " B2 ", "ABCDEFGHIJKLMNOPQR"}}, true},
      {{"10.0.0.9", "G1", {"ABCDEFGHIJKLMNOP", "B2", "A1", "A1", "\t"}}, true},
      {{"10.0.0.9", "G1", {"A1", "B2"}}, false},
      {{"10.0.0.9", "G1", {"A1", "B2", "ABCDEFGHIJKLMNOP", "C3"}}, false},
      {{"10.0.0.9:80", "G1", {"A1", "B2", "ABCDEFGHIJKLMNOP"}}, false},
      {{"10.0.0.9", "G2", {"A1", "B2", "ABCDEFGHIJKLMNOP"}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(linktap_state_matches(state, c.config), c.kept) << ::testing::PrintToString(c.config.devIds);
  }
  // Both spellings of B2 fold into one and the empty entry goes.
  EXPECT_EQ(watched_dev_ids({" B2", "A1", "", "B2 "}), (std::vector<std::string>{"A1", "B2"}));
}

}  // namespace
}  // namespace linktap_supervision_rules_test
}  // namespace hub
