#pragma once

// Keeps a long-lived task running through a bug: an exception escaping the task is logged, and
// after a short pause the task is started again. A task that returns, or is cancelled, stays
// ended.

#include <chrono>
#include <functional>
#include <string_view>

#include <boost/asio/awaitable.hpp>

namespace hub {

inline constexpr std::chrono::seconds task_restart_pause{5};

// Runs `start()` until it returns; each time it throws, logs "hub: task {name} failed
// unexpectedly ({what}) - restarting it in {n} s", pauses and starts it again.
boost::asio::awaitable<void> run_guarded(std::string_view name, std::function<boost::asio::awaitable<void>()> start,
                                         std::chrono::milliseconds pause = task_restart_pause);

}  // namespace hub
