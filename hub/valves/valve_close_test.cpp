// Close records, over a hub context and a fake gateway.

#include "hub/valves/valve_close.hpp"

#include <gtest/gtest.h>

#include "testing/valve_test_hub.hpp"

namespace hub {
namespace {

using namespace valve_test;

// Each case plays its closes in turn on one valve of a fresh hub, compares which were to be sent,
// then inspects the single record left behind.
TEST(ValveCloseRecords, OneCloseInFlightPerValveAndAFloodTakesOver) {
  struct Case {
    std::vector<CloseKind> kinds;
    std::vector<bool> sent;
    CloseKind kept;
  } cases[] = {
      {{CloseKind::manual, CloseKind::manual}, {true, false}, CloseKind::manual},
      {{CloseKind::flood, CloseKind::manual}, {true, false}, CloseKind::flood},
      {{CloseKind::manual, CloseKind::flood}, {true, true}, CloseKind::flood},
      {{CloseKind::volume_cap, CloseKind::flood, CloseKind::flood}, {true, true, false}, CloseKind::flood},
      {{CloseKind::volume_cap, CloseKind::manual}, {true, false}, CloseKind::volume_cap},
  };
  for (const auto& c : cases) {
    ValveTestHub hub;
    std::vector<bool> sent;
    for (const auto kind : c.kinds) {
      // Moving the clock on gives each close its own time, so a takeover that kept the old first
      // issue time would fail the last check.
      hub.now_ms += 1000;
      // The padded id checks that the record is filed under the normalised "A1".
      sent.push_back(hub.run(record_valve_command(*hub.ctx, " A1 ", kind)));
    }
    EXPECT_EQ(sent, c.sent);
    const auto& records = hub.ctx->close_records.unshared();
    ASSERT_EQ(records.size(), 1u);
    const auto& record = records.at("A1");
    EXPECT_EQ(record.kind, c.kept);
    EXPECT_EQ(record.attempts, 1u);
    EXPECT_FALSE(record.alerted);
    // A replaced record starts afresh at the takeover.
    EXPECT_EQ(record.first_issue_ms, record.last_issue_ms);
  }
}

TEST(ValveCloseRecords, TheRunInProgressRecordsWhyItEnds) {
  ValveTestHub hub;
  // record_close_intent marks a run only when the valve state exists, so the state is built and
  // given a run first.
  hub.build_valve_state();
  ASSERT_TRUE(plan_valve_run(hub.valve_state(), "A1", T0, RunMode::normal, 600, 100, false));
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(hub.run(record_valve_command(*hub.ctx, "A1", CloseKind::manual)));
  EXPECT_EQ(hub.valve_state().valves.at("A1").run.end_reason, RunEndReason::manual);
  EXPECT_TRUE(hub.run(record_valve_command(*hub.ctx, "A1", CloseKind::flood)));
  EXPECT_EQ(hub.valve_state().valves.at("A1").run.end_reason, RunEndReason::flood_shutoff);
  // The second flood close is refused before the run is marked again, and the log says attempt 1
  // because the takeover began a new record.
  EXPECT_FALSE(hub.run(record_valve_command(*hub.ctx, "A1", CloseKind::flood)));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("linktap: A1 - FLOOD close takes over the manual close in flight"), std::string::npos) << log;
  EXPECT_NE(log.find("linktap: A1 - a flood close is already in flight (attempt 1) - not sending a second cmd 7"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace hub
