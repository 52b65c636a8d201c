#include "hub/core/log_repeats.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace hub {
namespace {

using Lines = std::vector<std::string>;

struct Repeats {
  std::int64_t now = 1'780'000'000'000;
  Lines lines;
  LogRepeats log{[this] { return now; }, [this](std::string_view line) { lines.emplace_back(line); }};

  void drop(std::size_t n) {
    log.note("drops", n, [](std::size_t total) { return fmt::format("dropped {} oldest sample(s)", total); });
  }
  void queued(std::string line) {
    log.note(line, 1, [line](std::size_t) { return line; });
  }
};

TEST(LogRepeats, AMinuteOfDropsIsOneLine) {
  Repeats r;
  r.drop(1);
  EXPECT_EQ(r.lines, Lines{"dropped 1 oldest sample(s)"});
  // A sample every quarter second for the rest of the minute: counted, not written.
  for (int i = 1; i < 240; ++i) {
    r.now += 250;
    r.drop(1);
  }
  EXPECT_EQ(r.lines.size(), 1u);
  r.now += 250;  // the minute is over
  r.drop(2);
  EXPECT_EQ(r.lines, (Lines{"dropped 1 oldest sample(s)", "dropped 241 oldest sample(s) (240 time(s) in 60 s)"}));
  // An hour of it: about a line a minute.
  for (int i = 0; i < 4 * 3600; ++i) {
    r.now += 250;
    r.drop(1);
  }
  EXPECT_EQ(r.lines.size(), 2u + 60u);
  EXPECT_EQ(r.lines.back(), "dropped 240 oldest sample(s) (240 time(s) in 60 s)");
}

TEST(LogRepeats, CountsReachTheLogWhenTheLineStopsComing) {
  Repeats r;
  r.drop(1);
  r.now += 1'000;
  r.drop(3);
  r.log.flush_due();  // the minute is not over
  EXPECT_EQ(r.lines.size(), 1u);
  r.now += 59'000;
  r.log.flush_due();
  EXPECT_EQ(r.lines, (Lines{"dropped 1 oldest sample(s)", "dropped 3 oldest sample(s) (1 time(s) in 60 s)"}));
  // Forgotten once written: the next drop is written at once, as news.
  r.now += 3'600'000;
  r.drop(1);
  EXPECT_EQ(r.lines.back(), "dropped 1 oldest sample(s)");
  // A line that came once is written once.
  r.now += 60'000;
  r.log.flush_due();
  EXPECT_EQ(r.lines.size(), 3u);
}

TEST(LogRepeats, EachLineHasItsOwnMinute) {
  Repeats r;
  r.queued("hub: 50 report(s) queued (cloud answered HTTP 503)");
  r.drop(1);
  r.now += 10'000;
  r.queued("hub: 50 report(s) queued (cloud answered HTTP 503)");
  r.queued("hub: 50 report(s) queued (failed to send: Connection refused)");  // news: written at once
  r.drop(1);
  EXPECT_EQ(r.lines, (Lines{"hub: 50 report(s) queued (cloud answered HTTP 503)", "dropped 1 oldest sample(s)",
                            "hub: 50 report(s) queued (failed to send: Connection refused)"}));
  r.now += 5'000;
  r.log.flush();  // at shutdown: whatever is counted
  EXPECT_EQ(r.lines.size(), 5u);
  EXPECT_EQ(r.lines[3], "dropped 1 oldest sample(s) (1 time(s) in 15 s)");
  EXPECT_EQ(r.lines[4], "hub: 50 report(s) queued (cloud answered HTTP 503) (1 time(s) in 15 s)");
}

}  // namespace
}  // namespace hub
