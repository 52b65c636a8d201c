#pragma once

// A run time on a thread of its own for in-process tests: tasks started on it run while the test
// thread waits for their results (or holds a lock meanwhile).

#include <future>
#include <thread>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

namespace testing_support {

class IoThread {
 public:
  IoThread() : work_(io.get_executor()), runner_([this] { io.run(); }) {}
  IoThread(const IoThread&) = delete;
  IoThread& operator=(const IoThread&) = delete;
  ~IoThread() {
    work_.reset();
    io.stop();
    runner_.join();
  }

  // Starts a task on the run time; its result arrives in the future.
  template <typename T>
  std::future<T> start(boost::asio::awaitable<T> task) {
    return boost::asio::co_spawn(io, std::move(task), boost::asio::use_future);
  }
  template <typename T>
  T run(boost::asio::awaitable<T> task) {
    return start(std::move(task)).get();
  }

  boost::asio::io_context io;

 private:
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread runner_;
};

}  // namespace testing_support
