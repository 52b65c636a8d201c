#include "hub/core/config_changes.hpp"

#include <unistd.h>

#include <optional>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "hub/core/file_change_watch.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/core/use_tuple.hpp"

namespace hub {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {

// Ends when the subscriber sees a new revision; throws when cancelled, so that it never counts as
// having won a race it lost.
asio::awaitable<void> revision_moves(WatchSignal::Subscriber& subscriber) {
  co_await subscriber.async_changed(asio::use_awaitable);
}

asio::awaitable<void> until(std::chrono::steady_clock::time_point deadline) {
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace

asio::awaitable<void> watch_config_changes(std::filesystem::path base, WatchSignal& changed,
                                           std::chrono::steady_clock::duration unwatched_recheck) {
  const auto file = hub_config_path(base);
  const auto executor = co_await asio::this_coro::executor;
  for (;;) {
    FileChangeWatch watch(file.parent_path(), file.filename().string());
    std::optional<std::uint64_t> seen = watch.changes();
    if (seen) {
      // A descriptor of its own to wait on: the watch closes its own.
      asio::posix::stream_descriptor readable(executor, ::dup(watch.native_handle()));
      // Told once the watch is set: a change made before it began (since the hub's tasks first
      // read the file, or while the folder was unwatched) is seen by no watch.
      changed.bump();
      for (;;) {
        auto [ec] = co_await readable.async_wait(asio::posix::descriptor_base::wait_read, use_tuple);
        if (ec == asio::error::operation_aborted) throw boost::system::system_error(ec);
        if (ec) break;
        const auto now = watch.changes();
        if (!now) break;
        if (*now != *seen) {
          seen = now;
          changed.bump();
        }
      }
    }
    // Unwatched from here until a new watch begins: what changed meanwhile is not known.
    changed.bump();
    co_await sleep_for(unwatched_recheck);
  }
}

asio::awaitable<WaitOutcome> wait_for_config_change(WatchSignal::Subscriber& config, Notify& wake,
                                                    std::chrono::steady_clock::time_point deadline) {
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  auto ended = co_await (sleep_or_wake(timer, wake) || revision_moves(config));
  if (ended.index() == 0) co_return std::get<0>(ended);
  co_return WaitOutcome::timer;
}

asio::awaitable<void> wait_for_change(WatchSignal::Subscriber& config, WatchSignal::Subscriber* other,
                                      std::chrono::steady_clock::time_point deadline) {
  if (other == nullptr) {
    co_await (until(deadline) || revision_moves(config));
  } else {
    co_await (until(deadline) || revision_moves(config) || revision_moves(*other));
  }
}

}  // namespace hub
