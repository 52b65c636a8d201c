// The router poll's cadence, its failure record with the back-off and the grace window, and the
// WAN traffic between readings.

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hub/routers/router_poll_rules.hpp"

namespace hub {
namespace {

using std::chrono::seconds;

// The rows follow the order of the tests in router_interval. A stored 5 is first raised to 30, so
// a lease leaves it at 30, while a stored 45 is lowered to 30. For a GPS source the stored 600
// counts only when nobody listens, no lease runs and the watch asks for nothing.
TEST(RouterPollRules, Intervals) {
  const struct {
    RouterCadence cadence;
    seconds interval;
  } cases[] = {
      {{.poll_secs = 0}, seconds(120)},
      {{.poll_secs = 1}, seconds(30)},
      {{.poll_secs = 30}, seconds(30)},
      {{.poll_secs = 45}, seconds(45)},
      {{.poll_secs = 45, .lease_live = true}, seconds(30)},
      {{.poll_secs = 5, .lease_live = true}, seconds(30)},
      {{.poll_secs = 600, .gps_source = true, .live_listeners = 1}, seconds(10)},
      {{.poll_secs = 600, .gps_source = true, .lease_live = true}, seconds(30)},
      {{.poll_secs = 600, .gps_source = true, .watched = true}, seconds(30)},
      {{.poll_secs = 600, .gps_source = true}, seconds(600)},
      {{.poll_secs = 600, .live_listeners = 3, .watched = true}, seconds(600)},  // not a GPS source
  };
  for (const auto& c : cases) EXPECT_EQ(router_interval(c.cadence), c.interval) << c.cadence.poll_secs;
}

TEST(RouterPollRules, DueAfterTheIntervalOrAtTheRetryTime) {
  RouterFailure failing;
  failing.retryAtMs = 15'000;
  RouterFailure later;
  later.retryAtMs = 200'000;
  EXPECT_TRUE(router_due(std::nullopt, seconds(120), nullptr, 0));
  // The last poll began at 10,000, so 120 s later is 130,000, and the millisecond before it is
  // still too early.
  EXPECT_FALSE(router_due(10'000, seconds(120), nullptr, 129'999));
  EXPECT_TRUE(router_due(10'000, seconds(120), nullptr, 130'000));
  EXPECT_FALSE(router_due(10'000, seconds(120), &failing, 14'999));
  EXPECT_TRUE(router_due(10'000, seconds(120), &failing, 15'000));
  EXPECT_TRUE(router_due(10'000, seconds(120), &later, 130'000)) << "a retry time never delays a poll";
}

TEST(RouterPollRules, BackOffDoublesToAMinute) {
  const std::vector<std::int64_t> expected = {5'000, 5'000, 10'000, 20'000, 40'000, 60'000, 60'000};
  for (std::uint32_t n = 0; n < expected.size(); ++n) EXPECT_EQ(router_backoff_ms(n), expected[n]) << n;
  // The largest count checks that the shift is bounded as well as the result.
  EXPECT_EQ(router_backoff_ms(std::numeric_limits<std::uint32_t>::max()), 60'000);
}

// A router that fails steadily, polled as soon as it is due (passes every 5 s, each poll taking
// 1 s): hidden while the streak is under 45 s, then held once, and reset by one good outcome.
TEST(RouterPollRules, SteadyFailureIsHeldAfterTheGraceWindow) {
  // In ms after the first start, the polls begin at 0, 6,000, 18,000, 42,000 and 48,000. The
  // fourth ends with a streak of 43,000, still hidden; the fifth ends at 49,000 and is held.
  RouterFailure record;
  std::int64_t now = 1'000'000;
  std::vector<std::int64_t> retries;
  std::vector<FailureVerdict> verdicts;
  for (int i = 0; i < 8; ++i) {
    verdicts.push_back(update_router_failure(record, OutcomeKind::failed, std::nullopt, now, now + 1000));
    // Measured from the poll's end, where the back-off starts counting.
    retries.push_back(*record.retryAtMs - (now + 1000));
    // The next pass that finds it due: passes run every 5 s plus the poll.
    const auto due = *record.retryAtMs;
    while (now < due) now += 6000;
  }
  using V = FailureVerdict;
  EXPECT_EQ(verdicts, (std::vector<V>{V::grace, V::grace, V::grace, V::grace, V::newly_held, V::still_held,
                                      V::still_held, V::still_held}));
  EXPECT_EQ(retries[0], 5'000);
  EXPECT_EQ(retries[1], 10'000);
  // The first three waits are the plain back-off. The fourth would be 40,000 but is cut to 2,000,
  // because the window ends 45,000 after the first start.
  EXPECT_EQ(retries[2], 20'000);
  EXPECT_EQ(record.firstFailAtMs, 1'000'000);
  EXPECT_TRUE(record.held);
  EXPECT_GE(failure_seconds(record, record.firstFailAtMs.value() + 45'000), 45);

  EXPECT_EQ(update_router_failure(record, OutcomeKind::fine, std::nullopt, now, now + 1000), V::fine);
  EXPECT_EQ(record, RouterFailure{});
}

TEST(RouterPollRules, GraceRetryStaysInsideTheWindow) {
  RouterFailure record;
  update_router_failure(record, OutcomeKind::failed, std::nullopt, 0, 1000);
  update_router_failure(record, OutcomeKind::failed, std::nullopt, 6000, 7000);
  // The third failure would retry at 44,999 + 20,000 = 64,999, past the window's end at 45,000.
  EXPECT_EQ(update_router_failure(record, OutcomeKind::failed, std::nullopt, 40'000, 44'999), FailureVerdict::grace)
      << "a streak of 44,999 ms is still hidden";
  EXPECT_EQ(record.retryAtMs, 45'000) << "the retry is brought back to the end of the window";
  EXPECT_EQ(update_router_failure(record, OutcomeKind::failed, std::nullopt, 45'000, 45'000),
            FailureVerdict::newly_held);

  // With one failure the count decides and the streak of 60,000 ms is not looked at.
  RouterFailure once;
  EXPECT_EQ(update_router_failure(once, OutcomeKind::failed, std::nullopt, 0, 60'000), FailureVerdict::grace)
      << "one failure is never shown, however long it took";
}

TEST(RouterPollRules, DishOutagesFollowTheirOwnDuration) {
  RouterFailure long_outage;
  EXPECT_EQ(update_router_failure(long_outage, OutcomeKind::down, 45'000, 0, 100), FailureVerdict::newly_held)
      << "an outage 45 s long is shown at once";
  RouterFailure short_outage;
  EXPECT_EQ(update_router_failure(short_outage, OutcomeKind::down, 44'999, 0, 100), FailureVerdict::grace);
  // The second failure has a streak of 30,100 and an outage of 20,000, both under 45,000.
  EXPECT_EQ(update_router_failure(short_outage, OutcomeKind::down, 20'000, 30'000, 30'100), FailureVerdict::grace);
  // The reported outage is still short, but the streak has reached 45,100, and either one is
  // enough to end the grace.
  EXPECT_EQ(update_router_failure(short_outage, OutcomeKind::down, 30'000, 45'000, 45'100), FailureVerdict::newly_held);
  RouterFailure down_without_outage;
  // Without a duration a down outcome falls under the rule for ordinary failures, which hides the
  // first one.
  EXPECT_EQ(update_router_failure(down_without_outage, OutcomeKind::down, std::nullopt, 0, 100), FailureVerdict::grace);
}

TEST(RouterPollRules, WanTrafficNeedsCountersThatGrew) {
  EXPECT_EQ(wan_delta_kb(1000, 1000, 2024, 2024), 2u);
  // The sum of the two counters grew from 6,000 to 13,000, so each counter has to be compared on
  // its own to notice the restart.
  EXPECT_EQ(wan_delta_kb(5000, 1000, 4000, 9000), std::nullopt) << "a counter went back: a modem restart";
  constexpr auto top = std::numeric_limits<std::uint64_t>::max();
  // Each counter grew by 2,048, together 4,096, which is 4 kB; the sums themselves do not fit in
  // 64 bits.
  EXPECT_EQ(wan_delta_kb(top - 2048, top - 2048, top, top), 4u) << "no wrap near the top of the range";
  // Equal counters are a valid delta of zero, not a restart.
  EXPECT_EQ(wan_delta_kb(7, 7, 7, 7), 0u);
}

TEST(RouterPollRules, RouterPassOutcomesFollowThePass) {
  std::vector<RouterConfig> routers(3);
  routers[0].vendor = "peplink";
  routers[1].vendor = "starlink";
  routers[2].vendor = "cradlepoint";
  // The outcomes are out of list order on purpose of the check: the result follows them, not the
  // routers. Index 7 is past the three routers and is dropped.
  const std::vector<RouterPollOutcome> outcomes = {{2, std::nullopt}, {0, "timed out"}, {7, std::nullopt}};
  EXPECT_EQ(router_pass_outcomes(outcomes, routers),
            (std::vector<RouterPassOutcome>{{"cradlepoint", false}, {"peplink", true}}));
}

}  // namespace
}  // namespace hub
