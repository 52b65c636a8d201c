/*
 * Checks that a stop wait ends when the sender fires or is dropped, and that a cancelled wait does
 * not spend the signal. Each wait races a timer, and the index of the side that ended first is the
 * result: 0 for the signal, 1 for the timer. The sender acts before or during the wait, from other
 * threads and from a task of the same run time.
 */
#include "hub/run/stop_signal.hpp"

#include <chrono>
#include <optional>
#include <thread>
#include <variant>

#include <gtest/gtest.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "hub/core/runtime.hpp"

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

// Which side ended first: the stop wait (0) or a long guard timer (1), so a wait that never ends
// fails the test instead of hanging it.
asio::awaitable<std::size_t> race_guard(hub::StopReceiver& stop, std::chrono::seconds guard) {
  asio::steady_timer timer(co_await asio::this_coro::executor, guard);
  // The operator cancels the side that lost and waits for it to finish. as_tuple makes the
  // cancelled timer return its error as a value instead of throwing.
  auto ended = co_await (stop.wait() || timer.async_wait(asio::as_tuple(asio::use_awaitable)));
  co_return ended.index();
}

std::size_t run_race(hub::StopReceiver& stop, std::chrono::seconds guard) {
  // 99 is neither index, so a race that stored no result cannot pass for either side.
  std::size_t winner = 99;
  hub::AsyncRuntime runtime(2);
  runtime.block_on([&]() -> asio::awaitable<void> { winner = co_await race_guard(stop, guard); }());
  return winner;
}

TEST(StopSignal, FiredBeforeTheWaitEndsItAtOnce) {
  auto [sender, receiver] = hub::make_stop_signal();
  EXPECT_FALSE(receiver.signalled());
  std::move(sender).fire();
  EXPECT_TRUE(receiver.signalled());
  EXPECT_EQ(run_race(receiver, 30s), 0u);
}

TEST(StopSignal, FiredFromAnotherThreadDuringTheWait) {
  for (int round = 0; round < 50; ++round) {  // the fire lands at varying points of the wait
    auto [sender, receiver] = hub::make_stop_signal();
    std::jthread other([s = std::move(sender), round]() mutable {
      // The delays run from 0 to 980 microseconds (49 times 20).
      std::this_thread::sleep_for(std::chrono::microseconds(round * 20));
      std::move(s).fire();
    });
    EXPECT_EQ(run_race(receiver, 30s), 0u) << round;
  }
}

TEST(StopSignal, FiredFromATaskOfTheWaitingRunTime) {
  for (int round = 0; round < 20; ++round) {
    auto [sender, receiver] = hub::make_stop_signal();
    std::size_t winner = 99;
    hub::AsyncRuntime runtime(2);
    asio::co_spawn(
        runtime.io(),
        [s = std::move(sender)]() mutable -> asio::awaitable<void> {
          // Going through the executor once lets the waiting task start first, though either order
          // must end with 0.
          co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
          std::move(s).fire();
        },
        asio::detached);
    runtime.block_on([&]() -> asio::awaitable<void> { winner = co_await race_guard(receiver, 30s); }());
    EXPECT_EQ(winner, 0u) << round;
  }
}

TEST(StopSignal, DroppedSenderEndsTheWait) {
  auto [sender, receiver] = hub::make_stop_signal();
  std::optional<hub::StopSender> held(std::move(sender));
  // The thread is declared after the optional it resets, so it is joined before that optional is
  // destroyed.
  std::jthread other([&held] { held.reset(); });
  EXPECT_EQ(run_race(receiver, 30s), 0u);
}

TEST(StopSignal, LosingARaceLeavesTheSignalUsable) {
  auto [sender, receiver] = hub::make_stop_signal();
  EXPECT_EQ(run_race(receiver, 0s), 1u);  // the other side won: the wait was cancelled cleanly
  std::move(sender).fire();               // no wait in progress: nothing is touched
  // The signalled flag stays set in the shared state, so a new wait on a new run time returns
  // without needing a wake.
  EXPECT_EQ(run_race(receiver, 30s), 0u);
}

}  // namespace
