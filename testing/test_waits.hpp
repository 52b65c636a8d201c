#pragma once

// Small helpers the hub's tests share: running one coroutine to its end, polling for a condition
// a child process brings about, and the texts of captured log lines.

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

namespace testing_support {

// Runs `task` on an io_context of its own until everything it started has ended.
template <class T>
T run_to_end(boost::asio::awaitable<T> task) {
  boost::asio::io_context io;
  auto done = boost::asio::co_spawn(io, std::move(task), boost::asio::use_future);
  io.run();
  return done.get();
}

// Polls `done` every 100 ms until it holds or `timeout` has passed; whether it held.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// The hub's log lines as captured from standard error, without their "YYYY-MM-DD HH:MM:SS "
// time stamps, each ended by a line feed.
inline std::string log_texts(const std::string& captured) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t end; (end = captured.find('\n', start)) != std::string::npos; start = end + 1) {
    if (end - start >= 20) out += captured.substr(start + 20, end - start - 20) + "\n";
  }
  return out;
}

}  // namespace testing_support
