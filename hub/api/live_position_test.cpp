/*
 * Checks the live position long poll from its parts up to the whole route. The parsing and JSON
 * functions are called directly, the wait rule runs on an io_context of its own, and the route
 * runs over a real context that the `LiveRoute` fixture drives in two steps. `start` runs a
 * request until it has answered or is waiting, and `finish` runs it to its end. Between the two a
 * test can look at the listener count and the wake-up, or raise the revision.
 */
#include "hub/api/live_position.hpp"

#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "hub/run/context_build.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/temp_dir.hpp"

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
  // The two long numbers are the largest 64-bit value and one above it: the first is read, the
  // second is refused rather than wrapped to 0.
  for (const auto& c : cases) EXPECT_EQ(parse_poll_number(c.text), c.value) << c.text;
}

TEST(LivePosition, QueryReadsSinceAndWait) {
  // Both spellings of the plus must work: "%2B7" decodes to "+7", and the bare "+3" must not turn
  // into " 3", which would be refused.
  const auto q = read_long_poll_query("since=%2B7&wait=+3&other=x");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->since, 7u);
  EXPECT_EQ(q->wait, 3u);
  // Bad numbers are dropped one by one and the query itself stays readable, unlike the broken
  // percent escape at the end of this test.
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
  // The default and the cap are separate: another poll may default to no wait and still allow 60
  // seconds.
  EXPECT_EQ(long_poll_wait(90, 0, 60), 60s);
}

// Runs one wait to its end. `io.run()` returns when the coroutine has nothing left to do, so the
// future is ready by then. `waited` is set only if the rule really goes into its wait, and
// `during` runs at that moment.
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
  // One flag serves all four calls, so a wait in any of them would show here.
  EXPECT_FALSE(waited);
}

TEST(LivePosition, WaitEndsByTheTimerWithTheSameRevision) {
  WatchSignal signal;
  bool waited = false;
  const auto started = std::chrono::steady_clock::now();
  // A fresh signal stands at revision 0, so `since` 0 is current and only the timer can end the
  // wait.
  EXPECT_EQ(run_wait(signal, 0, 200ms, &waited), 0u);
  EXPECT_TRUE(waited);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
}

TEST(LivePosition, WaitEndsAsSoonAsTheRevisionRises) {
  WatchSignal signal;
  std::thread bumper;
  const auto started = std::chrono::steady_clock::now();
  // The thread starts from within the callback, after the revision was compared, so the bump has
  // to end a wait already decided on. A missed rise would take the full 20 seconds and fail the 5
  // second limit.
  const auto seq = run_wait(signal, 0, 20s, nullptr, [&] {
    bumper = std::thread([&] {
      std::this_thread::sleep_for(50ms);
      signal.bump();
    });
  });
  // A thread must be joined before its object is destroyed, or the program terminates.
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
  // The age is 1,001,999 - 1,000,000 = 1999 ms, shown as 1 second, and the distance 12.5 is shown
  // as 13.
  EXPECT_EQ(live_position_json(4, live, 1'001'999).dump(),
            R"({"distFromCenterM":13,"fix":{"acc":null,"devId":"ovi_gps_t","fixAgeS":1,"hdop":0.9,"lat":48.1173,)"
            R"("lon":-11.5,"sats":8,"sogKn":null},"inside":true,"seq":4,"state":"anchor","unreliable":false})");
  live.distance.reset();
  live.inside = Inside::unknown;
  // JSON has no NaN, so the unusable accuracy has to come out as null.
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

// The route over a context of its own, driven step by step on one io_context.
class LiveRoute : public ::testing::Test {
 protected:
  LiveRoute() : ctx_(build_hub_context(state_.path(), "https://cloud.invalid")) {
    ctx_->member_keys.unshared() = {{"k-monitor", "u1", "monitor"}, {"k-guest", "u2", "guest"}};
  }

  // `poll` runs only what is ready: afterwards `reply_` is set if the request was answered at once
  // and empty if it waits. The route takes the headers and the query by reference and view, so
  // both are kept in members that outlive the suspended request.
  void start(std::optional<std::string> key, std::string query) {
    headers_ = {};
    if (key) headers_.add("x-ovik-key", *key);
    query_ = std::move(query);
    reply_.reset();
    asio::co_spawn(
        io_, [this]() -> asio::awaitable<void> { reply_ = co_await route_gps_live(*ctx_, headers_, query_); },
        asio::detached);
    // An io_context that ran out of work stays stopped until it is restarted, and one test may
    // start several requests.
    io_.restart();
    io_.poll();
  }
  // Returns only when the request has ended. A test that expects a wait raises the revision first,
  // or this would last the whole `wait`.
  HttpResponse finish() {
    io_.restart();
    io_.run();
    return reply_.value();
  }

  // The order matters: the context is built from the directory's path, and `io_` is destroyed
  // before `ctx_`, because a request still suspended in it gives its listener count back to the
  // context.
  testing_support::TempDir state_;
  std::shared_ptr<HubContext> ctx_;
  asio::io_context io_;
  HttpHeaders headers_;
  std::string query_;
  std::optional<HttpResponse> reply_;
};

TEST_F(LiveRoute, KeyAndRoleAreCheckedBeforeAnythingCounts) {
  struct Case {
    std::optional<std::string> key;
    std::uint16_t status;
    std::string body;
  } cases[] = {
      {std::nullopt, 401, R"({"error":"a member key is required"})"},
      {"k-unknown", 401, R"({"error":"a member key is required"})"},
      {"k-guest", 403, R"({"error":"the live position needs a member of this vessel"})"},
  };
  for (const auto& c : cases) {
    start(c.key, "since=0&wait=5");
    ASSERT_TRUE(reply_) << c.body;  // answered at once, without waiting
    EXPECT_EQ(reply_->status, c.status);
    EXPECT_EQ(reply_->body, c.body);
    EXPECT_EQ(*reply_->headers.find("Content-Type"), "application/json");
    // With `since` 0 a permitted caller would have waited here, so these checks show that the
    // refusal comes before the count and the wake-up.
    EXPECT_EQ(ctx_->live_listeners.load(), 0u);
    EXPECT_FALSE(ctx_->gps_wake.try_take()) << c.body;
  }
}

TEST_F(LiveRoute, WaitingCallerCountsAsAListenerAndWakesThePoll) {
  start("k-monitor", "since=0&wait=20");
  ASSERT_FALSE(reply_);  // current: it waits
  EXPECT_EQ(ctx_->live_listeners.load(), 1u);
  // Taking the wake-up also uses it up.
  EXPECT_TRUE(ctx_->gps_wake.try_take());
  // The listener's wake-up is not a change of the source: it must not end a back-off.
  EXPECT_EQ(ctx_->gps_wake_requests.load(), 0u);
  ctx_->position_changed.bump();
  const auto reply = finish();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"fix":null,"seq":1,"state":"unarmed"})");
  EXPECT_EQ(ctx_->live_listeners.load(), 0u);  // given back
}

TEST_F(LiveRoute, CallerAnsweredAtOnceWakesNothing) {
  start("k-monitor", "wait=20");  // no since: answered at once
  ASSERT_TRUE(reply_);
  EXPECT_EQ(reply_->body, R"({"fix":null,"seq":0,"state":"unarmed"})");
  EXPECT_FALSE(ctx_->gps_wake.try_take());
  EXPECT_EQ(ctx_->live_listeners.load(), 0u);
}

TEST_F(LiveRoute, EndedRequestKeepsTheSourceWatchedForTheLingerOnly) {
  std::int64_t now = 1'780'000'000'000;
  // Only the wall clock is replaced. The wait itself runs on the steady clock, so moving `now`
  // cannot end it.
  ctx_->wall_now = [&] { return now; };
  start("k-guest", "since=0&wait=20");  // refused: counts for nothing
  ASSERT_TRUE(reply_);
  EXPECT_FALSE(live_position_watched(*ctx_));

  start("k-monitor", "since=0&wait=20");
  ASSERT_FALSE(reply_);
  EXPECT_TRUE(live_position_watched(*ctx_));
  now += 60'000;  // a long wait: the linger runs from its end
  ctx_->position_changed.bump();
  EXPECT_EQ(finish().status, 200);
  EXPECT_EQ(ctx_->live_listeners.load(), 0u);
  EXPECT_TRUE(live_position_watched(*ctx_));
  // The end of the hold is exclusive: one millisecond before it the position is still watched, at
  // the exact time no longer.
  now += live_hold_linger_ms - 1;
  EXPECT_TRUE(live_position_watched(*ctx_));
  now += 1;
  EXPECT_FALSE(live_position_watched(*ctx_));
}

}  // namespace
}  // namespace hub
