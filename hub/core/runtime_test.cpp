#include "hub/core/runtime.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

namespace hub {
namespace {

TEST(Runtime, BlockingPoolIsFoundFromTheRunTimesExecutorsOnly) {
  AsyncRuntime runtime(1);
  EXPECT_EQ(blocking_pool_of(runtime.io().get_executor()), &runtime.blocking_pool());
  EXPECT_EQ(blocking_pool_of(asio::make_strand(runtime.io())), &runtime.blocking_pool());
  asio::io_context other;
  EXPECT_EQ(blocking_pool_of(other.get_executor()), nullptr);
  EXPECT_EQ(blocking_pool_of(asio::any_io_executor()), nullptr);
}

TEST(Runtime, BlockingWorkRunsOnThePoolAndTheCallerResumesAtHome) {
  AsyncRuntime runtime(1);  // its one io thread is this one
  const auto here = std::this_thread::get_id();
  std::thread::id worked_on;
  std::thread::id resumed_on;
  int result = 0;
  runtime.block_on([&]() -> asio::awaitable<void> {
    result = co_await run_blocking(runtime.blocking_pool(), [&] {
      worked_on = std::this_thread::get_id();
      return 7;
    });
    resumed_on = std::this_thread::get_id();
  }());
  EXPECT_EQ(result, 7);
  EXPECT_NE(worked_on, here);
  EXPECT_EQ(resumed_on, here);
}

// The main task runs on a strand; a job that throws hands its exception back to that strand.
TEST(Runtime, BlockingWorkThatThrowsResumesTheCallerAtHome) {
  AsyncRuntime runtime(2);
  bool caught = false;
  bool on_home_strand = false;
  runtime.block_on([&]() -> asio::awaitable<void> {
    const auto home = co_await asio::this_coro::executor;
    try {
      co_await run_blocking(runtime.blocking_pool(), []() -> int { throw std::runtime_error("broken"); });
    } catch (const std::runtime_error&) {
      caught = true;
      const auto* strand = home.target<asio::strand<asio::io_context::executor_type>>();
      on_home_strand = strand != nullptr && strand->running_in_this_thread();
    }
  }());
  EXPECT_TRUE(caught);
  EXPECT_TRUE(on_home_strand);
}

// Strands made from inside the main task's strand are strands of the main context itself: two
// tasks on them run at the same time, each waiting here for the other to arrive.
TEST(Runtime, OwnStrandsMadeInsideAStrandRunSideBySide) {
  AsyncRuntime runtime(2);
  std::atomic<int> arrived{0};
  auto meet = [&]() -> asio::awaitable<bool> {
    // Off the spawning task's turn first: a task started from a thread of the run time begins
    // inline, inside the main task's strand, until it first waits.
    const auto own = co_await asio::this_coro::executor;
    co_await asio::post(own, asio::use_awaitable);
    ++arrived;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (arrived.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    co_return arrived.load() >= 2;
  };
  bool met_a = false;
  bool met_b = false;
  runtime.block_on([&]() -> asio::awaitable<void> {
    using namespace asio::experimental::awaitable_operators;
    const auto main = co_await asio::this_coro::executor;
    std::tie(met_a, met_b) = co_await (asio::co_spawn(own_strand(main), meet(), asio::use_awaitable) &&
                                       asio::co_spawn(own_strand(main), meet(), asio::use_awaitable));
  }());
  EXPECT_TRUE(met_a);
  EXPECT_TRUE(met_b);
}

// The run ends while blocking jobs are still queued behind a running one: the queued ones are
// dropped before the contexts their callers would unwind in (the sanitizers watch this).
TEST(Runtime, QueuedBlockingWorkIsDroppedBeforeTheContexts) {
  std::atomic<int> started{0};
  {
    AsyncRuntime runtime(1);  // one pool thread: the jobs queue behind each other
    runtime.block_on([&]() -> asio::awaitable<void> {
      const auto main = co_await asio::this_coro::executor;
      for (int i = 0; i < 8; ++i) {
        asio::co_spawn(
            own_strand(main),
            [&]() -> asio::awaitable<void> {
              co_await run_blocking(runtime.blocking_pool(), [&] {
                ++started;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
              });
            },
            asio::detached);
      }
      asio::steady_timer tick(main);
      while (started.load() == 0) {
        tick.expires_after(std::chrono::milliseconds(1));
        co_await tick.async_wait(asio::use_awaitable);
      }
    }());
  }
  EXPECT_LT(started.load(), 8);
}

// A job still running on the pool when the run ends (a name lookup waiting on a silent DNS server,
// say) would hold the shutdown: past its limit the process ends anyway, with exit code 0, after
// the overrun is reported. In a child process, which the limit ends.
TEST(Runtime, AShutdownThatOverrunsItsLimitEndsTheProcessCleanly) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer ends a child that starts threads after a fork";
#endif
  int told[2];
  ASSERT_EQ(::pipe(told), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(told[0]);
    std::atomic<bool> running{false};
    run_on_new_runtime(
        [&]() -> asio::awaitable<void> {
          const auto main = co_await asio::this_coro::executor;
          asio::post(*blocking_pool_of(main), [&] {
            running = true;
            std::this_thread::sleep_for(std::chrono::seconds(120));
          });
          asio::steady_timer tick(main);
          while (!running.load()) {
            tick.expires_after(std::chrono::milliseconds(1));
            co_await tick.async_wait(asio::use_awaitable);
          }
        }(),
        [&] { (void)!::write(told[1], "x", 1); }, std::chrono::milliseconds(200));
    ::_exit(7);  // the shutdown waited for the job
  }
  ::close(told[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  char byte = 0;
  EXPECT_EQ(::read(told[0], &byte, 1), 1);
  ::close(told[0]);
}

std::size_t threads_of_this_process() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// A boat's hub runs on its own thread whatever the processors, its connections too; the blocking
// pool's threads start only once blocking work comes.
TEST(Runtime, TheHubsRunTimeIsTheCallersThreadAndTheBlockingPoolOnlyWhenAsked) {
  const std::size_t before = threads_of_this_process();
  AsyncRuntime runtime;
  EXPECT_EQ(runtime.threads(), 1u);
  EXPECT_TRUE(connection_contexts_of(runtime.io().get_executor()).empty());
  std::size_t running = 0;
  std::size_t blocking = 0;
  runtime.block_on([&]() -> asio::awaitable<void> {
    running = threads_of_this_process();
    co_await run_blocking(*blocking_pool_of(co_await asio::this_coro::executor), [] {});
    blocking = threads_of_this_process();
  }());
  EXPECT_EQ(running, before);
  EXPECT_EQ(blocking, running + default_blocking_threads);
}

TEST(Runtime, ConnectionContextsAreOnePerThreadAndFoundFromTheMainContextOnly) {
  AsyncRuntime runtime(3);
  const auto contexts = connection_contexts_of(runtime.io().get_executor());
  ASSERT_EQ(contexts.size(), 3u);
  EXPECT_NE(contexts[0], contexts[1]);
  EXPECT_EQ(blocking_pool_of(contexts[2]->get_executor()), &runtime.blocking_pool());
  EXPECT_TRUE(connection_contexts_of(contexts[0]->get_executor()).empty());
  asio::io_context other;
  EXPECT_TRUE(connection_contexts_of(other.get_executor()).empty());
  EXPECT_TRUE(connection_contexts_of(asio::any_io_executor()).empty());
}

}  // namespace
}  // namespace hub
