#pragma once

// The app's async run time: one io_context driven by a few threads for tasks that wait on sockets
// and timers, and a pool for bodies that block (an SSH library call, a prompt for rights). Nothing
// here runs on the window's main thread.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <concepts>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

namespace app {

class AppRuntime {
 public:
  // `threads` drive the io_context; `blocking_threads` serve blocking bodies.
  AppRuntime(unsigned threads, unsigned blocking_threads);
  ~AppRuntime();
  AppRuntime(const AppRuntime&) = delete;
  AppRuntime& operator=(const AppRuntime&) = delete;

  boost::asio::io_context& io() { return io_; }
  boost::asio::thread_pool& blocking() { return blocking_; }

  // Ends the run: the blocking pool first (its jobs may post back into the io_context), then the
  // io_context's threads. Called by the destructor; safe to call twice.
  void stop();

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  boost::asio::thread_pool blocking_;
  std::vector<std::thread> threads_;
  bool stopped_ = false;
};

// The blocking pool of the run time whose io_context `executor` belongs to; null for an executor
// of any other context. A task body finds its pool this way without being handed the run time.
boost::asio::thread_pool* blocking_pool_of(const boost::asio::any_io_executor& executor);

// Runs `f` on the blocking pool of the caller's run time and resumes on the caller's executor
// with its result. On an executor that belongs to no run time, `f` runs in place.
template <std::invocable F>
boost::asio::awaitable<std::invoke_result_t<F>> run_blocking(F f) {
  auto home = co_await boost::asio::this_coro::executor;
  auto* pool = blocking_pool_of(home);
  if (pool == nullptr) co_return std::invoke(f);
  // Bound to the pool: a plain post to it would resume this coroutine on its own executor, and
  // `f` would block a thread of the run time.
  co_await boost::asio::post(boost::asio::bind_executor(pool->get_executor(), boost::asio::use_awaitable));
  if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
    std::invoke(f);
    co_await boost::asio::post(home, boost::asio::use_awaitable);
  } else {
    auto result = std::invoke(f);
    co_await boost::asio::post(home, boost::asio::use_awaitable);
    co_return result;
  }
}

}  // namespace app
