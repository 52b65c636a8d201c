// The reading of valve statuses: each case starts from the run the hub recorded (if any), applies
// readings at given times (the clock is the reading's own time) and checks the last outcome.

#include "hub/valves/valve_status.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace hub {
namespace {

using Json = nlohmann::json;

constexpr std::int64_t T0 = 1'767'225'600'000;  // 2026-01-01 00:00:00 UTC
constexpr std::int64_t day_ms = 86'400'000;
// By position: 600 seconds, a cap of 378 litres and no automatic restart. The adopted run in the
// first case takes its cap from here.
const ValveProfile default_profile{600, 378.0, false};

// Goes through the same check as the hub's own plans and takes the value out without looking, so
// the arguments must satisfy the mode rules: a washdown with a cap of 0, the other modes with a
// cap above 0.
RunPlan plan(RunMode mode, std::uint64_t duration_secs, double cap_l, bool resume_normal = false,
             std::int64_t start_ms = T0) {
  return *check_run_plan(start_ms, mode, duration_secs, cap_l, resume_normal);
}

// Marks a plan as one the hub found running and did not open itself. Such a washdown must not hand
// over to a follow-up.
RunPlan adopted(RunPlan run) {
  run.adopted = true;
  return run;
}

// Puts a run in the state it has between the hub's recorded close and the reading that shows the
// valve shut: still running, but with its end reason already set.
RunPlan closing(RunPlan run, RunEndReason reason) {
  run.end_reason = reason;
  return run;
}

// One reading at a given time. The valve state lives on from step to step, so a step without a
// plan meets the run exactly as the reading before it left it.
struct Step {
  std::int64_t at_ms;
  const char* status;
  std::optional<RunPlan> plan_first = std::nullopt;  // the hub's own open just before the reading
};

// The defaults are checked too: a case that does not mention a stop, an ended run or a follow-up
// demands that there is none. Only the params are loose, since keys that are not listed are not
// looked at.
struct Case {
  const char* name;
  std::vector<Step> steps;
  VolumeUnit unit = VolumeUnit::litre;
  bool auto_restart = false;
  // Of the last reading:
  bool stop_for_cap = false;
  std::optional<std::string> ended_reason = std::nullopt;         // of its "linktap.cycle.change", if any
  std::map<std::string, std::optional<std::string>> params = {};  // none: the param is absent
  std::optional<std::string> follow_up = std::nullopt;
};

// The cap trigger adds eight seconds of flow to the volume. At 30 litres per minute that is 4
// litres, so 96.5 makes 100.5 and reaches the cap of 100, while 95.9 makes 99.9 and does not. A
// trigger that waited for the full 100 would let those 4 litres run over.
TEST(ValveStatusReading, FollowsRunsCapsAndDays) {
  // The end reason depends on the time cut off the plan. A 600 s run that ends after 500 s lacks
  // 100 s, more than the 60 s of grace, and is "unknown"; after 545 s it lacks 55 s and ends by
  // "timer". A 30 s run can never lack more than 60 s.
  const Case cases[] = {
      {.name = "a watering valve without a run adopts one from remain_duration",
       .steps = {{T0, R"({"is_watering":1,"remain_duration":300,"volume":2,"is_flm_plugin":true})"}},
       .params = {{"watering", "1"},
                  {"vol_l", "2.00"},
                  {"meters", "1"},
                  {"mode", "normal"},
                  {"dur_s", "300"},
                  {"cap_l", "378.00"},
                  {"remain_s", "300"},
                  {"prov", "adopted"}}},
      {.name = "a gallon gateway's volume reads in litres",
       .steps = {{T0, R"({"is_watering":false,"volume":10})"}},
       .unit = VolumeUnit::gallon,
       .params = {{"vol_l", "37.85"}, {"meters", "1"}, {"watering", "0"}, {"mode", std::nullopt}}},
      {.name = "a volume above 100000 is not believed",
       .steps = {{T0, R"({"volume":100001})"}},
       .params = {{"vol_l", "0.00"}, {"meters", "1"}}},
      {.name = "a negative volume is not believed", .steps = {{T0, R"({"volume":-5})"}}, .params = {{"vol_l", "0.00"}}},
      {.name = "is_flm_plugin false wins over a numeric volume",
       .steps = {{T0, R"({"is_flm_plugin":false,"volume":3})"}},
       .params = {{"meters", "0"}, {"vol_l", "3.00"}}},
      {.name = "the cap trigger leaves eight seconds of flow",
       .steps = {{T0 + 60'000, R"({"is_watering":true,"volume":96.5,"speed":30})", plan(RunMode::normal, 600, 100)}},
       .stop_for_cap = true,
       .params = {{"flow_lpm", "30.00"}, {"prov", "hub"}, {"cap_l", "100.00"}}},
      {.name = "the trigger just below the lead does not fire",
       .steps = {{T0 + 60'000, R"({"is_watering":true,"volume":95.9,"speed":30})", plan(RunMode::normal, 600, 100)}}},
      {.name = "the trigger fires once per run",
       .steps = {{T0 + 60'000, R"({"is_watering":true,"volume":96.5,"speed":30})", plan(RunMode::normal, 600, 100)},
                 {T0 + 70'000, R"({"is_watering":true,"volume":101,"speed":30})"}}},
      {.name = "a run cut short by more than 60 s ends unknown",
       .steps = {{T0 + 500'000, R"({"is_watering":false,"volume":10})", plan(RunMode::normal, 600, 100)}},
       .ended_reason = "unknown",
       .params = {{"mode", std::nullopt}}},
      {.name = "a run within 60 s of its plan ends by timer",
       .steps = {{T0 + 545'000, R"({"is_watering":false,"volume":10})", plan(RunMode::normal, 600, 100)}},
       .ended_reason = "timer"},
      {.name = "a run planned for under 60 s never ends unknown",
       .steps = {{T0 + 10'000, R"({"is_watering":false})", plan(RunMode::normal, 30, 100)}},
       .ended_reason = "timer"},
      {.name = "a run that reached its cap ends volume_cap and plans nothing",
       .steps = {{T0 + 600'000, R"({"is_watering":false,"volume":100})", plan(RunMode::normal, 600, 100)}},
       .auto_restart = true,
       .ended_reason = "volume_cap"},
      {.name = "a close the hub recorded names the end",
       .steps = {{T0 + 5'000, R"({"is_watering":false})",
                  closing(plan(RunMode::normal, 600, 100), RunEndReason::manual)}},
       .ended_reason = "manual"},
      {.name = "a washdown handing over plans its follow-up with 20 s left",
       .steps = {{T0 + 1'000, R"({"is_watering":true,"remain_duration":20})", plan(RunMode::washdown, 600, 0, true)}},
       .params = {{"mode", "washdown"}, {"remain_s", "20"}},
       .follow_up = "washdown handover"},
      {.name = "with 21 s left it does not",
       .steps = {{T0 + 1'000, R"({"is_watering":true,"remain_duration":21})", plan(RunMode::washdown, 600, 0, true)}}},
      {.name = "without remain_duration the plan's own clock counts",
       .steps = {{T0 + 580'000, R"({"is_watering":true})", plan(RunMode::washdown, 600, 0, true)}},
       .params = {{"remain_s", std::nullopt}},
       .follow_up = "washdown handover"},
      {.name = "and 21 s before the plan's end it does not",
       .steps = {{T0 + 579'000, R"({"is_watering":true})", plan(RunMode::washdown, 600, 0, true)}}},
      {.name = "an adopted washdown never hands over",
       .steps = {{T0 + 1'000, R"({"is_watering":true,"remain_duration":5})",
                  adopted(plan(RunMode::washdown, 600, 0, true))}}},
      {.name = "a washdown ending by timer resumes normal watering",
       .steps = {{T0 + 600'000, R"({"is_watering":false})", plan(RunMode::washdown, 600, 0, true)}},
       .ended_reason = "timer",
       .params = {{"day", "2026-01-01"}, {"day_vol_l", "0.00"}},
       .follow_up = "washdown resume"},
      {.name = "a normal run ending by timer restarts only when the profile says so",
       .steps = {{T0 + 600'000, R"({"is_watering":false,"volume":10})", plan(RunMode::normal, 600, 100)}},
       .auto_restart = true,
       .ended_reason = "timer",
       .follow_up = "auto-restart"},
      {.name = "without auto_restart it plans nothing",
       .steps = {{T0 + 600'000, R"({"is_watering":false,"volume":10})", plan(RunMode::normal, 600, 100)}},
       .ended_reason = "timer"},
      {.name = "two runs ending on one UTC day add up",
       .steps = {{T0 + 600'000, R"({"is_watering":false,"volume":10})", plan(RunMode::normal, 600, 100)},
                 {T0 + 4'200'000, R"({"is_watering":false,"volume":5.5})",
                  plan(RunMode::normal, 600, 100, false, T0 + 3'600'000)}},
       .ended_reason = "timer",
       .params = {{"day", "2026-01-01"}, {"day_vol_l", "15.50"}}},
      {.name = "a run ending after midnight UTC starts a new total",
       .steps = {{T0 + 600'000, R"({"is_watering":false,"volume":10})", plan(RunMode::normal, 600, 100)},
                 {T0 + day_ms + 600'000, R"({"is_watering":false,"volume":5.5})",
                  plan(RunMode::normal, 600, 100, false, T0 + day_ms)}},
       .ended_reason = "timer",
       .params = {{"day", "2026-01-02"}, {"day_vol_l", "5.50"}}},
      {.name = "the run before midnight counts on its own day",
       .steps = {{T0 - 1, R"({"is_watering":false,"volume":10})",
                  plan(RunMode::normal, 600, 100, false, T0 - 600'000)}},
       .ended_reason = "timer",
       .params = {{"day", "2025-12-31"}, {"day_vol_l", "10.00"}}},
      {.name = "a washdown adds nothing but still sets the day",
       .steps = {{T0 + 600'000, R"({"is_watering":false,"volume":10})", plan(RunMode::normal, 600, 100)},
                 {T0 + day_ms + 600'000, R"({"is_watering":false,"volume":40})",
                  plan(RunMode::washdown, 600, 0, false, T0 + day_ms)}},
       .ended_reason = "timer",
       .params = {{"day", "2026-01-02"}, {"day_vol_l", "0.00"}}},
      {.name = "whole numbers round half away from zero; texts are not numbers",
       .steps = {{T0, R"({"battery":87.5,"signal":-3.5,"is_rf_linked":"true","is_leak":0,"is_clog":null})"}},
       .params =
           {{"battery", "88"}, {"signal", "-4"}, {"rf", "1"}, {"leak", "0"}, {"clog", "0"}, {"broken", std::nullopt}}},
      {.name = "a battery given as text is left out",
       .steps = {{T0, R"({"battery":"87","signal":1e300})"}},
       .params = {{"battery", std::nullopt}, {"signal", "9223372036854775807"}}},
  };

  // Each case starts from a fresh state, so day totals, runs and follow-ups cannot leak from one
  // case into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ValveProfile profile = default_profile;
    profile.auto_restart = c.auto_restart;
    LinkTapState state = new_linktap_state({"10.77.0.2", "G1"}, {"A1"}, profile);
    // Set by hand, as no gateway is there to be asked. It decides how the raw volume is read: 10
    // becomes 37.85 litres for a gallon gateway.
    state.unit = c.unit;
    StatusOutcome outcome;
    for (const auto& step : c.steps) {
      // Replaces the whole run, along with whatever the earlier reading left on it. The day total
      // sits outside the run and survives, which is how two runs on one day add up to 15.50.
      if (step.plan_first) state.valves.at("A1").run = *step.plan_first;
      // The blanks around the id are deliberate: the lookup has to trim them, and the reports must
      // still name "lt_A1". The outcome is overwritten by each step, so only the last one is
      // checked.
      outcome = valve_status_report(state, " A1 ", Json::parse(step.status), step.at_ms);
    }
    EXPECT_EQ(outcome.stop_for_cap, c.stop_for_cap);
    // Must stop the case here, because taking the last item of an empty list is undefined.
    ASSERT_FALSE(outcome.items.empty());
    // The measurement comes last. When a run ended, its cycle change stands before it, so the
    // cloud learns of the end before the reading that follows.
    const auto& measurement = outcome.items.back();
    EXPECT_EQ(measurement.event, "linktap.measurement");
    EXPECT_EQ(measurement.device, "lt_A1");
    if (c.ended_reason) {
      // Exactly two items, checked before the first is read as the cycle change.
      ASSERT_EQ(outcome.items.size(), 2u);
      EXPECT_EQ(outcome.items[0].event, "linktap.cycle.change");
      EXPECT_EQ(outcome.items[0].params.at("reason"), *c.ended_reason);
    } else {
      // Without an expected end there may be no cycle change, so the measurement must be the only
      // item.
      EXPECT_EQ(outcome.items.size(), 1u);
    }
    for (const auto& [key, value] : c.params) {
      const auto it = measurement.params.find(key);
      // A key listed without a value must be missing altogether. That differs from an empty text:
      // after a run has ended, for example, the measurement has no "mode" at all.
      if (value) {
        ASSERT_NE(it, measurement.params.end()) << key;
        EXPECT_EQ(it->second, *value) << key;
      } else {
        EXPECT_EQ(it, measurement.params.end()) << key;
      }
    }
    // The reading only plans the follow-up and leaves it in the state. Starting it is the work of
    // apply_valve_status, so nothing here needs a gateway.
    const auto& follow_up = state.valves.at("A1").follow_up;
    // Compares reason with reason, or nothing with nothing, so an unexpected follow-up fails the
    // case just as a missing one does.
    EXPECT_EQ(follow_up ? std::optional(follow_up->reason) : std::nullopt, c.follow_up);
    if (follow_up) {
      // 600 s is the duration in the profile, and also that of each run in the table that plans a
      // follow-up.
      EXPECT_EQ(follow_up->duration_secs, 600u);
    }
  }
}

// The reading comes at the very start of the run, so all 600 s are missing and the reason is
// "unknown". The 12.5 litres are far below the cap of 50, which rules out "volume_cap".
TEST(ValveStatusReading, TheEndedRunIsReportedWithItsModeAndVolume) {
  LinkTapState state = new_linktap_state({"h", "G1"}, {"A1"}, default_profile);
  state.unit = VolumeUnit::litre;
  state.valves.at("A1").run = *check_run_plan(T0, RunMode::tankfill, 600, 50, false);
  const auto outcome = valve_status_report(state, "A1", Json::parse(R"({"is_watering":false,"volume":12.5})"), T0);
  ASSERT_EQ(outcome.items.size(), 2u);
  EXPECT_EQ(outcome.items[0].device, "lt_A1");
  // The whole map is compared, so an additional param would fail as well. Mode and volume must be
  // those of the ended run, although the valve has no run any more once the reading is done.
  EXPECT_EQ(outcome.items[0].params,
            (std::map<std::string, std::string>{{"mode", "tankfill"}, {"reason", "unknown"}, {"vol_l", "12.50"}}));
  // The ended run is cleared by the same reading. Otherwise the next closed reading would report
  // the same end again and count its volume twice.
  EXPECT_EQ(state.valves.at("A1").run.phase, RunPhase::none);
  // The measurement is kept as the valve's last params, in the order it was built.
  const auto& kept = *state.valves.at("A1").last_params;
  // Guards the three indexed reads below.
  ASSERT_GE(kept.size(), 3u);
  EXPECT_EQ(kept[0].first, "watering");
  EXPECT_EQ(kept[1].first, "vol_l");
  EXPECT_EQ(kept[2].first, "meters");
}

TEST(ValveStatusReading, AnUnwatchedValveChangesNothingAndATimeOnlyValveIsLoggedOnce) {
  // Four ids give two valves: " A1" trims to an id that is already there, and the empty one is
  // dropped.
  LinkTapState state = new_linktap_state({"h", "G1"}, {"A1", " A1", "", "B2"}, default_profile);
  EXPECT_EQ(state.valves.size(), 2u);
  // C3 reports watering, which would make a watched valve adopt a run. Here it must neither adopt
  // one nor add C3 to the valves.
  const auto nothing = valve_status_report(state, "C3", Json::parse(R"({"is_watering":true})"), T0);
  EXPECT_FALSE(nothing.stop_for_cap);
  EXPECT_TRUE(nothing.items.empty());
  // Valves without a reading so far are left out, so the list is empty although two are watched.
  EXPECT_TRUE(valve_states_sorted(state).empty());

  ::testing::internal::CaptureStderr();
  // The status carries no volume, so B2 counts as a valve that does not meter. The remark must
  // come at the first of the three readings and not again, or it would fill the log at every poll.
  for (int i = 0; i < 3; ++i) (void)valve_status_report(state, "B2", Json::parse(R"({"is_watering":false})"), T0);
  const std::string log = ::testing::internal::GetCapturedStderr();
  const std::string line = "linktap: B2 does not meter flow - cycles are bounded by TIME only";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  // Searches on from one character past the first hit; finding nothing there proves that the line
  // was logged once.
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
  (void)valve_status_report(state, "A1", Json::parse(R"({"volume":1})"), T0);
  // B2 was read before A1, yet A1 comes first: the order is by id, not by time of reading.
  const auto sorted = valve_states_sorted(state);
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(sorted[0].first, "A1");
  EXPECT_EQ(sorted[1].first, "B2");
}

// Mode texts are trimmed and compared without regard to case. Text that matches no mode falls back
// to normal, the mode that demands a volume cap, so a misspelt mode cannot lead to an uncapped
// run.
TEST(ValveRunPlans, CheckTheModeRules) {
  EXPECT_EQ(parse_run_mode(" WashDown\t"), RunMode::washdown);
  EXPECT_EQ(parse_run_mode("TANKFILL"), RunMode::tankfill);
  EXPECT_EQ(parse_run_mode(""), RunMode::normal);
  EXPECT_EQ(parse_run_mode("wash down"), RunMode::normal);

  // A washdown may not have a cap, and the other modes may not go without one. Zero and negative
  // caps both count as none. The messages are compared in full, so changing their wording breaks
  // this test.
  EXPECT_EQ(check_run_plan(T0, RunMode::washdown, 60, 5, true).error(),
            "washdown is time-limited only — a volume cap on washdown is the outlawed shape");
  EXPECT_EQ(check_run_plan(T0, RunMode::normal, 60, 0, false).error(),
            "normal must carry a volume cap — time-only runs are washdown by definition");
  EXPECT_EQ(check_run_plan(T0, RunMode::tankfill, 60, -1, false).error(),
            "tankfill must carry a volume cap — time-only runs are washdown by definition");
  // A duration of 0 is raised to one second instead of being refused. The request to resume is
  // dropped without an error, because the run is not a washdown.
  const auto one_second = check_run_plan(T0, RunMode::normal, 0, 10, true);
  ASSERT_TRUE(one_second);
  EXPECT_EQ(one_second->duration_secs, 1u);
  EXPECT_FALSE(one_second->resume_normal);  // only a washdown resumes
  EXPECT_EQ(one_second->phase, RunPhase::running);

  LinkTapState state = new_linktap_state({"h", "G1"}, {"A1"}, default_profile);
  // The id in the message is the trimmed one, so the lookup uses the normalised id and not the
  // text as it was given.
  EXPECT_EQ(plan_valve_run(state, " Z9 ", T0, RunMode::normal, 60, 10, false).error(),
            "valve Z9 is not watched by this hub");
  // The same trimming finds the watched valve, and here resume_normal is kept, since the run is a
  // washdown.
  ASSERT_TRUE(plan_valve_run(state, " A1 ", T0, RunMode::washdown, 60, 0, true));
  EXPECT_TRUE(state.valves.at("A1").run.resume_normal);

  // A run's cutoff is re-armed only while a capped, non-washdown run has a recorded end.
  ASSERT_TRUE(plan_valve_run(state, "A1", T0, RunMode::normal, 60, 10, false));
  // Nothing has been recorded as closing the run yet, so there is nothing to re-arm and the answer
  // is false.
  EXPECT_FALSE(rearm_volume_cutoff(state, "A1"));
  mark_valve_close_kind(state, "A1", RunEndReason::volume_cap);
  // Re-arming takes the recorded end off the run again, so a valve that kept running after a close
  // is once more subject to its cutoff.
  EXPECT_TRUE(rearm_volume_cutoff(state, "A1"));
  EXPECT_FALSE(state.valves.at("A1").run.end_reason);
  // With the run gone, a close that is recorded late must not leave a reason behind that a later
  // run could be blamed with.
  state.valves.at("A1").run.phase = RunPhase::none;
  mark_valve_close_kind(state, "A1", RunEndReason::manual);  // no run: nothing to mark
  EXPECT_FALSE(state.valves.at("A1").run.end_reason);

  // The override wins member by member. Its missing duration falls back to the 600 s of the hub's
  // profile, while its cap of 50 litres and its restart flag replace 378 and false.
  state.valves.at("A1").profile_override = CloudValveProfile{std::nullopt, 50.0, true};
  const auto own = find_valve_state(state, "A1");
  EXPECT_EQ(own.duration_secs, 600u);
  EXPECT_EQ(own.cap_l, 50.0);
  EXPECT_TRUE(own.auto_restart);
  // An unknown valve gets the plain profile and not an error, so callers do not learn from this
  // result whether the id is watched.
  EXPECT_EQ(find_valve_state(state, "nope").cap_l, 378.0);
}

// Of the five values only the first has a usable id. The others lack one, give it as a number,
// give only blanks, or are not objects at all; each is skipped without an error and without losing
// the good one.
TEST(ValveStatusObjects, KeepOnlyUsableTextIds) {
  const std::vector<Json> values = {Json::parse(R"({"dev_id":" A1 ","is_watering":1})"), Json::parse(R"({"x":1})"),
                                    Json::parse(R"({"dev_id":12})"), Json::parse(R"({"dev_id":"  "})"),
                                    Json::parse(R"("A1")")};
  const auto pairs = status_objects_by_dev_id(values);
  ASSERT_EQ(pairs.size(), 1u);
  // The key is trimmed, so it matches the id under which the valve is watched.
  EXPECT_EQ(pairs[0].first, "A1");
  // The object is handed on with its other members, ready to be read as a status.
  EXPECT_EQ(pairs[0].second["is_watering"], 1);
}

}  // namespace
}  // namespace hub
