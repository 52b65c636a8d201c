/*
 * Drives run_guarded on a local io_context with tasks that throw, return or get cancelled, and
 * counts how often each is started. Where the log matters, it goes to a temporary folder and is
 * read back once the context has run dry. The pause is 1 ms, so a restart costs the tests almost
 * no time.
 */
#include "hub/core/task_guard.hpp"

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>

#include "hub/core/async_sync.hpp"
#include "hub/core/hub_log.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

std::vector<std::string> logged_texts(const std::filesystem::path& log) {
  std::vector<std::string> texts;
  std::istringstream lines(std::filesystem::exists(log) ? testing_support::read_file(log) : "");
  // The first 20 characters of each line are cut off so that only the message is compared; substr
  // throws on a line shorter than that.
  for (std::string l; std::getline(lines, l);) texts.push_back(l.substr(20));
  return texts;
}

TEST(TaskGuard, FailedTaskIsLoggedAndStartedAgainUntilItReturns) {
  testing_support::TempDir dir;
  ::unsetenv("SW_HUB_LOG_DIR");
  init_log_file(dir.path());
  int starts = 0;
  bool guard_returned = false;
  asio::io_context io;
  auto task = [&]() -> asio::awaitable<void> {
    ++starts;
    if (starts == 1) throw std::runtime_error("boom");
    // Logged by its code's message alone, hence the bare "Connection refused" expected below.
    if (starts == 2) throw boost::system::system_error(make_error_code(boost::system::errc::connection_refused));
    co_return;
  };
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        // The log gives the pause in whole seconds, rounded down, so 1 ms appears as "in 0 s".
        co_await run_guarded("poll_gps_source", task, 1ms);
        guard_returned = true;
      },
      asio::detached);
  // Returns once no work is left, which here means the third start has returned and ended the
  // guard.
  io.run();
  EXPECT_EQ(starts, 3);
  EXPECT_TRUE(guard_returned);
  EXPECT_EQ(logged_texts(dir / "Saltwhistler/logs/hub.log"),
            (std::vector<std::string>{
                "hub: task poll_gps_source failed unexpectedly (boom) - restarting it in 0 s",
                "hub: task poll_gps_source failed unexpectedly (Connection refused) - restarting it in 0 s",
            }));
}

TEST(TaskGuard, TaskThatEndsIsNotStartedAgain) {
  int starts = 0;
  asio::io_context io;
  asio::co_spawn(io,
                 run_guarded(
                     "relay_loop",
                     [&]() -> asio::awaitable<void> {
                       ++starts;
                       co_return;
                     },
                     1ms),
                 asio::detached);
  io.run();
  EXPECT_EQ(starts, 1);
}

// A task cancelled in one of its waits ends there: no failure line, no restart.
TEST(TaskGuard, CancelledTaskEndsWithoutARestart) {
  testing_support::TempDir dir;
  ::unsetenv("SW_HUB_LOG_DIR");
  init_log_file(dir.path());
  int starts = 0;
  bool ended = false;
  asio::io_context io;
  Notify wake;  // never notified
  auto task = [&]() -> asio::awaitable<void> {
    ++starts;
    asio::steady_timer timer(io, 24h);
    co_await sleep_or_wake(timer, wake);
  };
  asio::cancellation_signal cancel;
  // The slot bound to the completion handler is what carries the signal into the guard and on to
  // the wait inside the task.
  asio::co_spawn(io, run_guarded("sync_member_keys", task, 1ms),
                 asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr) { ended = true; }));
  // Runs only what is ready, which leaves the task suspended in its wait; run() here would block
  // on the 24 h timer.
  io.poll();
  cancel.emit(asio::cancellation_type::terminal);
  io.run();
  EXPECT_TRUE(ended);
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(logged_texts(dir / "Saltwhistler/logs/hub.log").empty());
}

}  // namespace
}  // namespace hub
