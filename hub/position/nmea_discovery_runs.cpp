#include "hub/position/nmea_discovery_runs.hpp"

#include <exception>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "hub/core/async_sync.hpp"
#include "hub/core/runtime.hpp"

namespace hub {
namespace asio = boost::asio;

struct NmeaDiscoveryRuns::Run {
  WatchSignal finished;  // bumped once, when the result is in
  std::mutex mutex;
  bool done = false;
  NmeaDiscoveryResult result;

  bool is_done() {
    std::lock_guard lock(mutex);
    return done;
  }
  void finish(NmeaDiscoveryResult value) {
    {
      std::lock_guard lock(mutex);
      result = std::move(value);
      done = true;
    }
    finished.bump();
  }
};

namespace {

// The run's own task; the discovery comes as a parameter, which lives in the task's frame.
asio::awaitable<NmeaDiscoveryResult> run_discovery(NmeaDiscoveryRuns::Discovery discover) {
  auto result = co_await discover();
  co_return result;
}

}  // namespace

asio::awaitable<NmeaDiscoveryResult> NmeaDiscoveryRuns::join(Discovery discover) {
  std::shared_ptr<Run> run;
  bool starts = false;
  {
    std::lock_guard lock(mutex_);
    if (!current_ || current_->is_done()) {
      current_ = std::make_shared<Run>();
      starts = true;
    }
    run = current_;
  }
  // Subscribed before the run can finish, so its one bump cannot be missed.
  auto finished = run->finished.subscribe();
  if (starts) {
    // Awaited into a local: g++ 12 mishandles the temporaries of a call that has co_await among
    // its arguments.
    const auto executor = co_await asio::this_coro::executor;
    // On a strand of its own in the main context, not inside the caller's: every probe and
    // listen waits on two operations at once, and Asio's group of the two hooks its cancellation
    // into the waiting task only after starting them; on several threads, an operation that
    // completes at once (a result already queued) ends the group on another thread meanwhile,
    // and the two threads then free and use the same handler.
    asio::co_spawn(own_strand(executor), run_discovery(std::move(discover)),
                   [run](std::exception_ptr error, NmeaDiscoveryResult result) {
                     // A run that broke answers as one that found nothing, rather than leaving its
                     // callers waiting.
                     run->finish(error ? NmeaDiscoveryResult{} : std::move(result));
                   });
  }
  while (!run->is_done()) co_await finished.changed();
  std::lock_guard lock(run->mutex);
  co_return run->result;
}

}  // namespace hub
