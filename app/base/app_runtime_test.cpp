/*
 * Checks both ways run_blocking can go: over to the pool and back on an AppRuntime, and in place
 * on a plain io_context that has no pool.
 */
#include "app/base/app_runtime.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <future>
#include <thread>

namespace app {
namespace {

TEST(AppRuntime, BlockingWorkRunsOnThePoolAndTheTaskResumesOnTheRunTime) {
  // With a single io thread, the id learned below is the one thread the task can resume on, so
  // comparing against it is exact.
  AppRuntime runtime(1, 1);
  std::promise<std::thread::id> io_thread;
  boost::asio::post(runtime.io(), [&] { io_thread.set_value(std::this_thread::get_id()); });
  const auto io_id = io_thread.get_future().get();

  struct Seen {
    std::thread::id body, after;
    int result = 0;
  };
  std::promise<Seen> seen;
  boost::asio::co_spawn(
      runtime.io(),
      [&]() -> boost::asio::awaitable<void> {
        Seen s;
        s.result = co_await run_blocking([&] {
          s.body = std::this_thread::get_id();
          return 42;
        });
        s.after = std::this_thread::get_id();
        seen.set_value(s);
      },
      boost::asio::detached);
  const Seen s = seen.get_future().get();
  EXPECT_EQ(s.result, 42);
  EXPECT_NE(s.body, io_id) << "not on the run time's thread";
  EXPECT_EQ(s.after, io_id);
  EXPECT_EQ(blocking_pool_of(runtime.io().get_executor()), &runtime.blocking());
}

TEST(AppRuntime, AnotherContextHasNoPoolAndRunsTheWorkInPlace) {
  boost::asio::io_context other;
  EXPECT_EQ(blocking_pool_of(other.get_executor()), nullptr);
  int result = 0;
  boost::asio::co_spawn(
      other, [&]() -> boost::asio::awaitable<void> { result = co_await run_blocking([] { return 7; }); },
      boost::asio::detached);
  // run() returns once the coroutine has finished, so result is settled before it is read; the
  // test's own thread does all the work.
  other.run();
  EXPECT_EQ(result, 7);
}

}  // namespace
}  // namespace app
