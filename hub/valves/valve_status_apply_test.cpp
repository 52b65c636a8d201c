// What follows a valve status reading, over a hub context and a fake gateway.

#include "hub/valves/valve_status_apply.hpp"

#include <gtest/gtest.h>

#include "testing/valve_test_hub.hpp"

namespace hub {
namespace {

using namespace std::chrono_literals;
using namespace valve_test;
using testing_support::FakeLinkTapGateway;

// The flags are filled in by position. As the cases below read them, watering was "0", rf "1" and
// leak not reported at all. The table then tries each way a fresh report can relate to those
// values.
TEST(ValveFlags, ChangeOnlyByFlagsTheNewReportCarries) {
  const ValveFlags previous{"0", "1", "0", std::nullopt, "0", "0"};
  struct Case {
    // Empty stands for a device with no flags reported yet. That must give false, because the
    // caller treats it as setting a baseline and not as a change worth an early check-in.
    std::optional<ValveFlags> previous;
    ReportParams params;
    bool changed;
  } cases[] = {
      {std::nullopt, {{"watering", "1"}}, false},
      {previous, {{"watering", "0"}, {"rf", "1"}, {"vol_l", "9.00"}}, false},
      {previous, {{"watering", "1"}}, true},
      {previous, {}, false},
      {previous, {{"leak", "0"}}, true},              // absent before, present now
      {previous, {{"rf", "0"}, {"rf", "1"}}, false},  // the last pair of a key counts
  };
  // A flag counts only if the new params carry it and its value differs. A missing old value
  // differs from a present one, so leak going from absent to "0" is a change, while vol_l is no
  // flag and is ignored.
  for (const auto& c : cases) EXPECT_EQ(valve_flags_changed(c.previous, c.params), c.changed);
}

// Builds an outcome with one measurement and no cap stop. The device is already "lt_A1" because
// the reported flags are kept under the item's device, not under the bare valve id passed to
// apply_valve_status.
StatusOutcome measurement(std::map<std::string, std::string> params) {
  StatusOutcome outcome;
  outcome.items.push_back(ReportItem{"lt_A1", "linktap.measurement", std::move(params)});
  return outcome;
}

// The steps build on each other: the flags last reported for "lt_A1" stay in the context between
// calls, so moving or removing a step changes what the later ones compare with. No valve state is
// built, so the gateway steps are skipped throughout.
TEST(ValveStatusApply, ReportsChangesAndDropsUnchangedMeasurements) {
  ValveTestHub hub;
  (void)hub.ctx->checkin_wake.try_take();
  // Taken before the first reading, so that the checks below count bumps from here and do not
  // depend on where the revision starts.
  const auto rev = hub.ctx->valve_state_changed.revision();

  // The first measurement after the start only sets the baseline.
  hub.run(apply_valve_status(*hub.ctx, "A1", measurement({{"watering", "0"}, {"vol_l", "0.00"}})));
  EXPECT_TRUE(hub.held_reports().empty());
  // The bump comes before the reports are looked at, so a reading whose measurement is dropped
  // still tells waiters that the valve state moved on.
  EXPECT_EQ(hub.ctx->valve_state_changed.revision(), rev + 1);
  // Unchanged: dropped. A changed flag: reported, with an early check-in.
  hub.run(apply_valve_status(*hub.ctx, "A1", measurement({{"watering", "0"}, {"vol_l", "3.00"}})));
  EXPECT_TRUE(hub.held_reports().empty());
  EXPECT_FALSE(hub.ctx->checkin_wake.try_take());
  // Watering goes from the baseline "0" to "1", which is both a reason to report and a reason to
  // wake the check-in.
  hub.run(apply_valve_status(*hub.ctx, "A1", measurement({{"watering", "1"}})));
  ASSERT_EQ(hub.held_reports().size(), 1u);
  EXPECT_TRUE(hub.ctx->checkin_wake.try_take());
  // A reported measurement becomes the new comparison value. Without this, every later reading
  // with watering "1" would count as a change again.
  EXPECT_EQ(hub.ctx->live.unshared().reported_valve_flags.at("lt_A1").watering, "1");
  // A broken valve is always reported; so is everything while a member watches, without a wake.
  hub.run(apply_valve_status(*hub.ctx, "A1", measurement({{"watering", "1"}, {"broken", "1"}})));
  EXPECT_EQ(hub.held_reports().size(), 2u);
  EXPECT_TRUE(hub.ctx->checkin_wake.try_take());  // broken was not reported before
  // The lease must end strictly after the hub's clock, which stands at T0, so one millisecond is
  // enough to count as watched. The same flags as before are then reported, but unchanged flags
  // ask for no wake.
  hub.ctx->watch_lease_until_ms = T0 + 1;
  hub.run(apply_valve_status(*hub.ctx, "A1", measurement({{"watering", "1"}, {"broken", "1"}})));
  EXPECT_EQ(hub.held_reports().size(), 3u);
  EXPECT_FALSE(hub.ctx->checkin_wake.try_take());
  hub.ctx->watch_lease_until_ms = T0;  // ended: now is not before it
  // Neither the lease nor the rule for a broken valve applies here, since the value is now "0".
  // The report goes out only because "1" became "0".
  hub.run(apply_valve_status(*hub.ctx, "A1", measurement({{"watering", "1"}, {"broken", "0"}})));
  EXPECT_EQ(hub.held_reports().size(), 4u);  // broken changed
  // Every other event is reported and wakes the check-in.
  StatusOutcome change;
  change.items.push_back(ReportItem{"lt_A1", "linktap.cycle.change", {{"reason", "timer"}}});
  hub.run(apply_valve_status(*hub.ctx, "A1", change));
  EXPECT_EQ(hub.held_reports().size(), 5u);
  EXPECT_TRUE(hub.ctx->checkin_wake.try_take());
  // Seven readings were applied since the revision was taken, one bump for each, whether it gave a
  // report or not.
  EXPECT_EQ(hub.ctx->valve_state_changed.revision(), rev + 7);
}

TEST(ValveStatusApply, TheCapStopGoesOutAndTheReportsWaitForTheCallersSend) {
  ValveTestHub hub;
  hub.build_valve_state();
  // The stop needs a running run to mark: the end reason checked further down is written on this
  // plan.
  ASSERT_TRUE(plan_valve_run(hub.valve_state(), "A1", T0, RunMode::normal, 600, 100, false));
  StatusOutcome outcome = measurement({{"watering", "1"}, {"vol_l", "96.50"}});
  outcome.stop_for_cap = true;
  hub.ctx->watch_lease_until_ms = T0 + 60'000;  // a member watches: the measurement is reported

  // A report send that cannot finish, as with the cloud stuck: applying never waits for it.
  auto sending = hub.run(hub.ctx->report_send_lock.lock());
  auto applied = hub.start(apply_valve_status(*hub.ctx, "A1", outcome));
  ASSERT_EQ(applied.wait_for(10s), std::future_status::ready);
  // True comes from the measurement alone. A stop the gateway accepts appends nothing, and its
  // result is combined with the earlier one by "or", so it cannot reset it to false.
  EXPECT_TRUE(applied.get());
  sending.release();
  // Exactly one exchange: the stop. No follow-up was planned, so neither the unit question nor an
  // open command goes out after it.
  EXPECT_EQ(hub.gateway.bodies(), (std::vector<std::string>{R"({"cmd":7,"dev_id":"A1","gw_id":"G1"})"}));
  const auto& records = hub.ctx->close_records.unshared();
  ASSERT_EQ(records.count("A1"), 1u);
  EXPECT_EQ(records.at("A1").kind, CloseKind::volume_cap);
  // The reason is set on the run when the stop is issued, before the valve has reported closed, so
  // that the later reading that sees it closed can name the cap as the end.
  EXPECT_EQ(hub.valve_state().valves.at("A1").run.end_reason, RunEndReason::volume_cap);
  const auto& backlog = hub.ctx->report_backlog.unshared();  // no send took it
  ASSERT_EQ(backlog.size(), 1u);
  EXPECT_EQ(backlog[0].event, "linktap.measurement");
}

TEST(ValveStatusApply, AFailedStopIsLoggedReportedAndLeftForTheRetry) {
  ValveTestHub hub;
  hub.build_valve_state();
  // The gateway answers, but with a refusal code. That is a failed stop just as much as no answer
  // would be, and its text travels unchanged into the log line and the event.
  hub.gateway.set_responder([](const std::string&) { return FakeLinkTapGateway::http_reply(R"({"ret":6})"); });
  StatusOutcome outcome;
  outcome.stop_for_cap = true;
  (void)hub.ctx->checkin_wake.try_take();
  ::testing::internal::CaptureStderr();
  hub.run(apply_valve_status(*hub.ctx, "A1", outcome));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("linktap: A1 - issuing stop (volume_cap)"), std::string::npos) << log;
  EXPECT_NE(log.find("linktap: A1 STOP FAILED: Some(\"Gateway internal error\")"), std::string::npos) << log;
  const auto backlog = hub.held_reports();
  ASSERT_EQ(backlog.size(), 1u);
  EXPECT_EQ(backlog[0].device, "lt_A1");
  EXPECT_EQ(backlog[0].event, "linktap.stop_failed");
  EXPECT_EQ(backlog[0].params, (std::map<std::string, std::string>{{"error", "Gateway internal error"}}));
  EXPECT_TRUE(hub.ctx->checkin_wake.try_take());
  // The record outlives the failed stop on purpose: it is what the supervision works from when it
  // retries.
  EXPECT_EQ(hub.ctx->close_records.unshared().count("A1"), 1u);
  // While that close is in flight, a second cap stop sends nothing.
  hub.run(apply_valve_status(*hub.ctx, "A1", outcome));
  // The count stays at the one request of the first call. The second call finds the close already
  // recorded, gets a refusal from record_valve_command and returns before posting.
  EXPECT_EQ(hub.gateway.requests().size(), 1u);
}

// The gateway address comes from the valve state. Without a state there is nobody to send to, so
// the cap stop is passed over without a close record, while the cycle event still reaches the
// backlog.
TEST(ValveStatusApply, WithoutAValveStateOnlyTheReportsGoOn) {
  ValveTestHub hub;
  StatusOutcome outcome;
  outcome.stop_for_cap = true;
  outcome.items.push_back(ReportItem{"lt_A1", "linktap.cycle.change", {}});
  hub.run(apply_valve_status(*hub.ctx, "A1", outcome));
  EXPECT_EQ(hub.held_reports().size(), 1u);
  EXPECT_TRUE(hub.ctx->close_records.unshared().empty());
  EXPECT_TRUE(hub.gateway.requests().empty());
}

TEST(ValveStatusApply, NoFollowUpStartsWhileAFloodIsActive) {
  ValveTestHub hub;
  hub.build_valve_state();
  (void)raise_flood(hub.ctx->floods.unshared(), "shellyflood-a1b2", "water_leak", T0 - 60'000);
  // The follow-up is put straight into the state, as a reading that planned one would leave it.
  // The outcome passed below is empty, so only the follow-up step has work.
  hub.valve_state().valves.at("A1").follow_up = FollowUpRun{"washdown resume", 300, 50.0};
  ::testing::internal::CaptureStderr();
  hub.run(apply_valve_status(*hub.ctx, "A1", {}));
  const std::string log = ::testing::internal::GetCapturedStderr();
  // The flood check comes before the unit is read, so the gateway is not even asked for its unit.
  EXPECT_TRUE(hub.gateway.requests().empty());
  EXPECT_NE(log.find("linktap: A1 - washdown resume not started: shellyflood-a1b2 reports a flood since "
                     "2025-12-31 23:59:00 UTC"),
            std::string::npos)
      << log;
  // Taken, not kept for later: the all-clear does not open the valve either.
  EXPECT_FALSE(hub.valve_state().valves.at("A1").follow_up);
  // A follow-up held back by a flood is only logged. Just a failed gateway exchange makes a
  // reopen_failed event.
  EXPECT_TRUE(hub.held_reports().empty());
}

// The cap is kept in litres and converted only for the wire. For a gateway in gallons, 50 litres
// go out as 13.21, which is why the unit has to be asked before the open command and the order of
// the bodies matters.
TEST(ValveStatusApply, APlannedFollowUpReopensTheValve) {
  struct Case {
    double cap_l;
    const char* unit;
    std::vector<std::string> bodies;
    // Whether the hub holds a running plan afterwards. With a cap of 0 the valve is open all the
    // same, but the plan is refused.
    bool planned;
  } cases[] = {
      {50.0,
       "L",
       {R"({"cmd":16,"gw_id":"G1"})", R"({"cmd":6,"dev_id":"A1","duration":300,"gw_id":"G1","volume_limit":50.0})"},
       true},
      {50.0,
       "Gal",
       {R"({"cmd":16,"gw_id":"G1"})", R"({"cmd":6,"dev_id":"A1","duration":300,"gw_id":"G1","volume_limit":13.21})"},
       true},
      // No cap: no unit asked, no limit sent, and the normal plan without a cap is refused quietly.
      {0.0, "L", {R"({"cmd":6,"dev_id":"A1","duration":300,"gw_id":"G1"})"}, false},
  };
  // Each case gets its own hub, so that recorded bodies and a plan from one case cannot show up in
  // the next.
  for (const auto& c : cases) {
    ValveTestHub hub;
    hub.build_valve_state();
    hub.gateway.set_responder([unit = std::string(c.unit)](const std::string& body) {
      // Only the unit question gets the unit back. Whatever else arrives, here the open command,
      // is simply accepted.
      if (body.find("\"cmd\":16") != std::string::npos) {
        return FakeLinkTapGateway::http_reply(R"({"ret":0,"vol_unit":")" + unit + "\"}");
      }
      return FakeLinkTapGateway::http_reply(R"({"ret":0})");
    });
    hub.valve_state().valves.at("A1").follow_up = FollowUpRun{"washdown resume", 300, c.cap_l};
    ::testing::internal::CaptureStderr();
    hub.run(apply_valve_status(*hub.ctx, "A1", {}));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(hub.gateway.bodies(), c.bodies);
    EXPECT_NE(log.find("linktap: A1 - washdown resume -> reopened for 300s"), std::string::npos) << log;
    const auto& valve = hub.valve_state().valves.at("A1");
    EXPECT_FALSE(valve.follow_up);
    EXPECT_EQ(valve.run.phase == RunPhase::running, c.planned);
    if (c.planned) {
      EXPECT_EQ(valve.run.mode, RunMode::normal);
      // Still litres for the gallon case too: the plan takes the follow-up's own cap, not the
      // converted limit that was sent.
      EXPECT_EQ(valve.run.cap_l, 50.0);
      EXPECT_EQ(valve.run.duration_secs, 300u);
      EXPECT_EQ(valve.run.start_ms, T0);
    }
  }
}

// The cap is 0, so no unit question is sent and the refused open command is the first exchange.
// The follow-up left the state before that attempt, so a failure is reported once and the next
// reading does not try again.
TEST(ValveStatusApply, AFailedReopenIsReportedAndNotPutBack) {
  ValveTestHub hub;
  hub.build_valve_state();
  hub.gateway.set_responder([](const std::string&) { return FakeLinkTapGateway::http_reply(R"({"ret":7})"); });
  hub.valve_state().valves.at("A1").follow_up = FollowUpRun{"auto-restart", 600, 0};
  ::testing::internal::CaptureStderr();
  hub.run(apply_valve_status(*hub.ctx, "A1", {}));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("linktap: A1 - auto-restart FAILED: Some(\"Conflict with watering plan\")"), std::string::npos)
      << log;
  const auto backlog = hub.held_reports();
  ASSERT_EQ(backlog.size(), 1u);
  EXPECT_EQ(backlog[0].event, "linktap.reopen_failed");
  // "why" carries the reason of the follow-up, so the owner can tell which planned run did not
  // start.
  EXPECT_EQ(backlog[0].params,
            (std::map<std::string, std::string>{{"why", "auto-restart"}, {"error", "Conflict with watering plan"}}));
  EXPECT_FALSE(hub.valve_state().valves.at("A1").follow_up);
}

}  // namespace
}  // namespace hub
