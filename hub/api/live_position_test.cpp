#include "hub/api/live_position.hpp"

#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

namespace hub {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

TEST(LivePosition, PollNumbersAreDigitsWithAnOptionalPlus) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> value;
  } cases[] = {{"5", 5},
               {"+5", 5},
               {"0", 0},
               {"18446744073709551615", 18446744073709551615ull},
               {"18446744073709551616", std::nullopt},
               {"-1", std::nullopt},
               {"5a", std::nullopt},
               {"", std::nullopt},
               {" 5", std::nullopt},
               {"0x10", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_poll_number(c.text), c.value) << c.text;
}

TEST(LivePosition, QueryReadsSinceAndWait) {
  const auto q = read_long_poll_query("since=%2B7&wait=+3&other=x");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->since, 7u);
  EXPECT_EQ(q->wait, 3u);
  const auto bad = read_long_poll_query("since=5a&wait=-1");
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad->since);
  EXPECT_FALSE(bad->wait);
  const auto last = read_long_poll_query("since=1&since=2");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->since, 2u);
  EXPECT_TRUE(read_long_poll_query(""));
  EXPECT_FALSE(read_long_poll_query("since=%zz"));
}

TEST(LivePosition, WaitDefaultsToTwentyFiveSecondsAndNeverExceedsIt) {
  EXPECT_EQ(long_poll_wait(std::nullopt, 25, 25), 25s);
  EXPECT_EQ(long_poll_wait(0, 25, 25), 0s);
  EXPECT_EQ(long_poll_wait(600, 25, 25), 25s);
  EXPECT_EQ(long_poll_wait(3, 25, 25), 3s);
  EXPECT_EQ(long_poll_wait(90, 0, 60), 60s);
}

std::uint64_t run_wait(WatchSignal& signal, std::optional<std::uint64_t> since, std::chrono::milliseconds wait,
                       bool* waited = nullptr, std::function<void()> during = {}) {
  asio::io_context io;
  auto future = asio::co_spawn(io,
                               wait_for_revision(signal, since, wait,
                                                 [&] {
                                                   if (waited) *waited = true;
                                                   if (during) during();
                                                 }),
                               asio::use_future);
  io.run();
  return future.get();
}

TEST(LivePosition, WaitRuleAnswersAtOnceUnlessTheCallerIsCurrent) {
  WatchSignal signal;
  signal.bump();
  signal.bump();
  bool waited = false;
  EXPECT_EQ(run_wait(signal, std::nullopt, 10s, &waited), 2u);  // no since
  EXPECT_EQ(run_wait(signal, 1, 10s, &waited), 2u);             // behind
  EXPECT_EQ(run_wait(signal, 9, 10s, &waited), 2u);             // ahead, as after a restart
  EXPECT_EQ(run_wait(signal, 2, 0s, &waited), 2u);              // wait 0
  EXPECT_FALSE(waited);
}

TEST(LivePosition, WaitEndsByTheTimerWithTheSameRevision) {
  WatchSignal signal;
  bool waited = false;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run_wait(signal, 0, 200ms, &waited), 0u);
  EXPECT_TRUE(waited);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
}

TEST(LivePosition, WaitEndsAsSoonAsTheRevisionRises) {
  WatchSignal signal;
  std::thread bumper;
  const auto started = std::chrono::steady_clock::now();
  const auto seq = run_wait(signal, 0, 20s, nullptr, [&] {
    bumper = std::thread([&] {
      std::this_thread::sleep_for(50ms);
      signal.bump();
    });
  });
  bumper.join();
  EXPECT_EQ(seq, 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(LivePosition, ReplyBeforeTheFirstFix) {
  EXPECT_EQ(live_position_json(0, std::nullopt, 0).dump(), R"({"fix":null,"seq":0,"state":"unarmed"})");
}

TEST(LivePosition, ReplyWithAFix) {
  LiveFix live;
  live.fix.lat = 48.1173;
  live.fix.lon = -11.5;
  live.fix.hdop = 0.9;
  live.fix.sats = 8;
  live.device_id = "ovi_gps_t";
  live.mode = "anchor";
  live.at_ms = 1'000'000;
  live.distance = 12.5;
  live.inside = Inside::inside;
  EXPECT_EQ(live_position_json(4, live, 1'001'999).dump(),
            R"({"distFromCenterM":13,"fix":{"acc":null,"devId":"ovi_gps_t","fixAgeS":1,"hdop":0.9,"lat":48.1173,)"
            R"("lon":-11.5,"sats":8,"sogKn":null},"inside":true,"seq":4,"state":"anchor","unreliable":false})");
  live.distance.reset();
  live.inside = Inside::unknown;
  live.fix.acc = std::nan("");
  const auto future = live_position_json(5, live, 999'000);  // fix time ahead of now
  EXPECT_EQ(future["fix"]["fixAgeS"], 0);
  EXPECT_TRUE(future["distFromCenterM"].is_null());
  EXPECT_TRUE(future["inside"].is_null());
  EXPECT_EQ(future.dump().find("NaN"), std::string::npos);
  EXPECT_NE(future.dump().find(R"("acc":null)"), std::string::npos);
  live.distance = -2.5;
  EXPECT_EQ(live_position_json(5, live, 0)["distFromCenterM"], -3);  // halves away from zero
}

}  // namespace
}  // namespace hub
