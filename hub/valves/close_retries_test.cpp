// The close retries: the schedule of a close's commands, its deadlines and its alert.

#include "hub/valves/close_retries.hpp"

#include <gtest/gtest.h>

namespace hub {
namespace close_retries_test {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t T0 = 1'767'225'600'000;

TEST(CloseSchedule, ResendsAtFiveTenTwentyFortySecondsThenEveryMinute) {
  // The first number is the commands already sent. After 32 of them the next falls due at 40 + 28
  // * 60 = 1720 s, still ahead of the give-up at 1800 s.
  const std::pair<std::uint32_t, std::int64_t> offsets[] = {
      {0, 0}, {1, 5'000}, {2, 10'000}, {3, 20'000}, {4, 40'000}, {5, 100'000}, {6, 160'000}, {32, 1'720'000},
  };
  for (const auto& [attempts, offset] : offsets) EXPECT_EQ(close_retry_offset_ms(attempts), offset) << attempts;
}

TEST(CloseSchedule, AFloodCloseIsResentAtLeastEveryFifteenSeconds) {
  // The two schedules part at 4 commands, with 35 s here against 40 s. After 120 commands it is 20
  // + 117 * 15 = 1775 s.
  const std::pair<std::uint32_t, std::int64_t> offsets[] = {
      {0, 0}, {1, 5'000}, {2, 10'000}, {3, 20'000}, {4, 35'000}, {5, 50'000}, {6, 65'000}, {120, 1'775'000},
  };
  for (const auto& [attempts, offset] : offsets) {
    EXPECT_EQ(close_retry_offset_ms(attempts, CloseKind::flood), offset) << attempts;
    // The gap to the following command is checked as well: it grows through 5, 5, 10 and 15 s and
    // then stays there.
    EXPECT_LE(close_retry_offset_ms(attempts + 1, CloseKind::flood) - offset, ClosePolicy::flood_retry_every_ms);
  }
  for (const CloseKind other : {CloseKind::manual, CloseKind::volume_cap}) {
    EXPECT_EQ(close_retry_offset_ms(5, other), 100'000);
  }
}

TEST(CloseSchedule, TheRecordWaitsForItsEarliestDeadline) {
  // The records give first command, latest command, attempts, kind and alerted. In the give-up
  // case, 34 commands put the next try at 1840 s, so the give-up at 1800 s wins, 10 s after now.
  // In the overdue case the try was due 4 s ago, and the wait is raised to 1 ms.
  struct Case {
    const char* name;
    CloseRecord record;
    std::int64_t now;
    std::chrono::milliseconds wait;
  } cases[] = {
      {"new close: the 2nd command", {T0, T0, 1, CloseKind::manual, false}, T0, 5s},
      {"after the 5th: the check", {T0, T0 + 40'000, 5, CloseKind::manual, false}, T0 + 40'000, 10s},
      {"check passed: the 6th", {T0, T0 + 40'000, 5, CloseKind::manual, false}, T0 + 50'000, 50s},
      {"the alert comes first", {T0, T0 + 280'000, 9, CloseKind::volume_cap, false}, T0 + 290'000, 10s},
      {"alerted: no alert deadline", {T0, T0 + 280'000, 9, CloseKind::volume_cap, true}, T0 + 300'000, 40s},
      {"a flood close: its check first", {T0, T0 + 20'000, 4, CloseKind::flood, false}, T0 + 21'000, 9s},
      {"a flood close: the 5th at 35 s", {T0, T0 + 20'000, 4, CloseKind::flood, false}, T0 + 31'000, 4s},
      {"the give-up comes first", {T0, T0 + 1'780'000, 34, CloseKind::manual, true}, T0 + 1'790'000, 10s},
      {"overdue: at least 1 ms", {T0, T0, 1, CloseKind::manual, false}, T0 + 9'000, 1ms},
  };
  for (const auto& c : cases) EXPECT_EQ(close_record_wait(c.record, c.now), c.wait) << c.name;
}

TEST(CloseSchedule, AlertParamsNameTheCauseAttemptsAndAge) {
  const CloseRecord record{T0, T0 + 1000, 7, CloseKind::volume_cap, true};
  // Seconds are cut, not rounded: 301'999 ms is 301.
  EXPECT_EQ(close_alert_params(record, T0 + 301'999),
            (std::map<std::string, std::string>{{"attempts", "7"}, {"cause", "volume_cap"}, {"secs", "301"}}));
  // A clock set back before the first command gives an age of 0, not a negative one.
  EXPECT_EQ(close_alert_params(record, T0 - 5000).at("secs"), "0");
}

}  // namespace
}  // namespace close_retries_test
}  // namespace hub
