#pragma once

// Changes of hub.json as they happen: a task with nothing configured to work on waits for the file
// to change, not on a timer that looks at it again and again.

#include <chrono>
#include <filesystem>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include "hub/core/async_sync.hpp"

namespace hub {

// How often the file is taken for changed when its folder cannot be watched.
inline constexpr std::chrono::seconds config_unwatched_recheck{60};

// Bumps `changed` whenever hub.json under `base` changes (written, replaced, removed; by the hub
// or by hand), as the kernel reports it, until cancelled. While the product folder cannot be
// watched (it is not there yet, or its watch ended) it bumps it every `unwatched_recheck` instead
// and tries again, so that nobody waits for ever for a change nobody can tell of.
boost::asio::awaitable<void> watch_config_changes(
    std::filesystem::path base, WatchSignal& changed,
    std::chrono::steady_clock::duration unwatched_recheck = config_unwatched_recheck);

// Waits for `wake`, for `config` to see a change (subscribe before loading the configuration, so
// that a change made meanwhile counts), or for `deadline`, whichever comes first. `woken` only for
// the wake-up, which is taken; a change ends the wait as the deadline does. Cancellable as
// `sleep_or_wake` is.
boost::asio::awaitable<WaitOutcome> wait_for_config_change(
    WatchSignal::Subscriber& config, Notify& wake,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// The same without a wake-up: ends at a change of the configuration, of `other` (when given) or at
// the deadline.
boost::asio::awaitable<void> wait_for_change(WatchSignal::Subscriber& config, WatchSignal::Subscriber* other,
                                             std::chrono::steady_clock::time_point deadline);

}  // namespace hub
