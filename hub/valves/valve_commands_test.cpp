// The valve commands over a hub context with a fake gateway: what is sent, and what the hub
// records of its own opens and closes.

#include "hub/valves/valve_commands.hpp"

#include <gtest/gtest.h>

#include "hub/valves/valve_close.hpp"
#include "testing/valve_test_hub.hpp"

namespace hub {
namespace {

using namespace valve_test;
using testing_support::FakeLinkTapGateway;

// Fills ValveReq by position, so the initialisers must keep the order of its members. A cap, mode
// or resume flag that the caller leaves out reaches the command as unset, not as zero or empty
// text, and the tests rely on that difference.
ValveReq open_request(std::string dev_id, std::uint64_t secs, std::optional<double> cap = std::nullopt,
                      std::optional<std::string> mode = std::nullopt, std::optional<bool> resume = std::nullopt) {
  return ValveReq{std::move(dev_id), "open", secs, cap, std::move(mode), resume, std::nullopt};
}

TEST(ValveCommands, AnOpenIsRecordedAsTheValvesRun) {
  struct Case {
    ValveReq request;
    std::vector<std::string> bodies;
    RunMode mode;
    double cap_l;
    bool resume_normal;
  } cases[] = {
      // No cap asked: none sent, and the plan takes the valve's profile cap.
      {open_request(" A1 ", 600),
       {R"({"cmd":6,"dev_id":"A1","duration":600,"gw_id":"G1"})"},
       RunMode::normal,
       378.0,
       false},
      // A cap in litres goes to a gallon gateway in gallons; the plan keeps litres.
      {open_request("A1", 60, 50.0, "tankfill"),
       {R"({"cmd":16,"gw_id":"G1"})", R"({"cmd":6,"dev_id":"A1","duration":60,"gw_id":"G1","volume_limit":13.21})"},
       RunMode::tankfill,
       50.0,
       false},
      {open_request("A1", 1, std::nullopt, " WashDown ", true),
       {R"({"cmd":6,"dev_id":"A1","duration":1,"gw_id":"G1"})"},
       RunMode::washdown,
       0.0,
       true},
  };
  for (const auto& c : cases) {
    // A fresh hub for each case keeps the recorded bodies and the run of one case from satisfying
    // the checks of the next.
    ValveTestHub hub;
    hub.build_valve_state();
    (void)hub.ctx->linktap_wake.try_take();
    const auto done = hub.run(run_valve_command(*hub.ctx, c.request));
    ASSERT_TRUE(done) << done.error().text;
    // Comparing the whole list also fails on an extra or reordered request: the unit request (cmd
    // 16) has to come before the capped open, and the opens without a cap must not send one.
    EXPECT_EQ(hub.gateway.bodies(), c.bodies);
    // The first case asks for " A1 " with spaces, so finding the run under "A1" also proves that
    // the id was normalized before it was recorded.
    const auto& run = hub.valve_state().valves.at("A1").run;
    EXPECT_EQ(run.phase, RunPhase::running);
    EXPECT_EQ(run.mode, c.mode);
    EXPECT_EQ(run.cap_l, c.cap_l);
    EXPECT_EQ(run.resume_normal, c.resume_normal);
    EXPECT_EQ(run.duration_secs, *c.request.durationSecs);
    EXPECT_EQ(run.start_ms, T0);
    EXPECT_FALSE(run.adopted);
    // The wake was drained before the command ran, so one found here can only come from the
    // command itself.
    EXPECT_TRUE(hub.ctx->linktap_wake.try_take());
  }
}

// The spellings differ in case and white space, so this holds only if the mode is normalized
// before the cap rule is applied.
TEST(ValveCommands, AnyCaseOfWashdownRefusesACap) {
  ValveTestHub hub;
  for (const char* mode : {"washdown", "Washdown", " WASHDOWN "}) {
    const auto done = hub.run(run_valve_command(*hub.ctx, open_request("A1", 60, 10.0, mode)));
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().status, 422);
    EXPECT_EQ(done.error().text, "a washdown is time-limited only — do not send volumeCapL with mode=washdown");
  }
  // One hub serves all three spellings, so an empty list here shows that none of them got as far
  // as the gateway.
  EXPECT_TRUE(hub.gateway.requests().empty());
}

// Recording the run is secondary to opening the valve: with no valve state, or with a plan that
// check_run_plan refuses, the member still gets a success.
TEST(ValveCommands, AnOpenWithoutTheValveStateOrWithAPlanThatBreaksTheRulesStillOpens) {
  ValveTestHub hub;
  EXPECT_TRUE(hub.run(run_valve_command(*hub.ctx, open_request("A1", 60))));
  EXPECT_EQ(hub.gateway.requests().size(), 1u);

  hub.build_valve_state();
  ::testing::internal::CaptureStderr();
  // A cap of 0.0 is a value, unlike an unset cap, so the profile's cap does not replace it and the
  // plan fails the "cap_l <= 0" rule for normal runs.
  EXPECT_TRUE(hub.run(run_valve_command(*hub.ctx, open_request("A1", 60, 0.0))));  // a normal run needs a cap
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("linktap: could not record our own open of A1: normal must carry a volume cap"), std::string::npos)
      << log;
  // plan_valve_run stores a plan only after it has passed every check, so a refused one leaves the
  // run as it was, here with no run at all.
  EXPECT_EQ(hub.valve_state().valves.at("A1").run.phase, RunPhase::none);
}

TEST(ValveCommands, ACloseMarksTheRunAndItsRecordOutlivesARefusal) {
  ValveTestHub hub;
  hub.build_valve_state();
  // The run has to be in progress first, because mark_valve_close_kind ignores a valve whose phase
  // is none and the end reason checked below would stay unset.
  ASSERT_TRUE(plan_valve_run(hub.valve_state(), "A1", T0, RunMode::normal, 600, 100, false));
  hub.gateway.set_responder([](const std::string&) { return FakeLinkTapGateway::http_reply(R"({"ret":4})"); });
  const ValveReq close{"A1", "close", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  const auto refused = hub.run(run_valve_command(*hub.ctx, close));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().status, 502);
  EXPECT_EQ(refused.error().text, "the gateway did not accept that command: End device ID error");
  // The reason and the close record are written before the gateway answers, so both are there
  // although it refused the close.
  EXPECT_EQ(hub.valve_state().valves.at("A1").run.end_reason, RunEndReason::manual);
  EXPECT_EQ(hub.ctx->close_records.unshared().at("A1").kind, CloseKind::manual);
  EXPECT_FALSE(hub.ctx->linktap_wake.try_take());  // a refusal wakes nothing

  // The close stays in flight: another close sends nothing, an open is still sent.
  EXPECT_TRUE(hub.run(run_valve_command(*hub.ctx, close)));
  // The count is still 1 from the refused close: the repeated close reports success and wakes the
  // task without a request of its own.
  EXPECT_EQ(hub.gateway.requests().size(), 1u);
  EXPECT_TRUE(hub.ctx->linktap_wake.try_take());
  hub.gateway.set_responder([](const std::string&) { return FakeLinkTapGateway::http_reply(R"({"ret":0})"); });
  EXPECT_TRUE(hub.run(run_valve_command(*hub.ctx, open_request("B2", 60, 5.0))));
  EXPECT_TRUE(hub.run(run_valve_command(*hub.ctx, open_request("A1", 60, 5.0))));
  // One close, then two capped opens of two requests each: 1 + 2 * 2 = 5.
  EXPECT_EQ(hub.gateway.requests().size(), 5u);  // two opens, each after its unit request
  EXPECT_EQ(hub.ctx->close_records.unshared().count("A1"), 1u);
}

}  // namespace
}  // namespace hub

namespace hub {
namespace {

using namespace valve_test;

// Walks one flood through its stages on a single hub: refused opens, an allowed close, a
// deliberate open, then the all-clear. The order matters, since later checks build on the close
// records left by earlier steps.
TEST(ValveCommands, AnOpenDuringAFloodNeedsDeliberateAndTheHubLogsWhoAndWhatWasWet) {
  ValveTestHub hub;
  hub.build_valve_state();
  (void)raise_flood(hub.ctx->floods.unshared(), "shellyflood-a1b2", "flood.alarm", T0);
  // Puts a flood close in flight on A1, so that the deliberate open further down has a record to
  // drop.
  ASSERT_TRUE(hub.run(record_close_intent(*hub.ctx, "A1", CloseKind::flood, "fl_0123456789abcdef")));
  const ValveCaller owner{"u1", "owner"};
  const std::string refusal =
      "a flood is active - shellyflood-a1b2 reported 'flood.alarm' at 2026-01-01 00:00:00 UTC and has not given the "
      "all-clear; the valves stay closed - send \"deliberate\":true to open one anyway";
  // A missing member and an explicit false must be refused alike; only an explicit true counts as
  // knowing consent.
  struct Case {
    const char* name;
    std::optional<bool> deliberate;
  } refused[] = {{"no member", std::nullopt}, {"deliberate false", false}};
  for (const auto& c : refused) {
    ValveReq open = open_request("A1", 600);
    open.deliberate = c.deliberate;
    const auto done = hub.run(run_valve_command(*hub.ctx, open, owner));
    ASSERT_FALSE(done) << c.name;
    EXPECT_EQ(done.error().status, 409) << c.name;
    EXPECT_EQ(done.error().text, refusal) << c.name;
  }
  // The refusal is decided before the gateway is contacted, so neither attempt leaves a request.
  EXPECT_TRUE(hub.gateway.requests().empty());
  // A close is never refused.
  const ValveReq close{"B2", "close", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_TRUE(hub.run(run_valve_command(*hub.ctx, close, owner)));

  ValveReq open = open_request("A1", 600);
  open.deliberate = true;
  ::testing::internal::CaptureStderr();
  const auto done = hub.run(run_valve_command(*hub.ctx, open, owner));
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(done) << done.error().text;
  // Only the last body is checked because B2's close went out before it; an open without a cap
  // sends no unit request, so the open is a single body.
  EXPECT_EQ(hub.gateway.bodies().back(), R"({"cmd":6,"dev_id":"A1","duration":600,"gw_id":"G1"})");
  EXPECT_NE(log.find("linktap: A1 opened DELIBERATELY by u1 (owner) while a flood is active: shellyflood-a1b2 wet "
                     "since 2026-01-01 00:00:00 UTC - its flood close in flight is dropped"),
            std::string::npos)
      << log;
  // The hub does not close it again behind the caller's back; B2's close stays.
  EXPECT_FALSE(hub.ctx->close_records.unshared().contains("A1"));
  EXPECT_TRUE(hub.ctx->close_records.unshared().contains("B2"));

  // Once the sensor gave the all-clear an open needs nothing more.
  ASSERT_TRUE(clear_flood(hub.ctx->floods.unshared(), "shellyflood-a1b2", "flood.alarm_off", T0 + 1'000));
  // B2 still had its close record at the check above, and this open leaves "deliberate" unset:
  // with the flood over, neither holds it back.
  EXPECT_TRUE(hub.run(run_valve_command(*hub.ctx, open_request("B2", 60), owner)));
}

}  // namespace
}  // namespace hub
