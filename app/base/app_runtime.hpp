#pragma once

// The app's async run time: one io_context driven by a few threads for tasks that wait on sockets
// and timers, and a pool for bodies that block (an SSH library call, a prompt for rights). Nothing
// here runs on the window's main thread.

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <memory>
#include <thread>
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

}  // namespace app
