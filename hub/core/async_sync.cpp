#include "hub/core/async_sync.hpp"

#include <algorithm>
#include <tuple>

#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include "hub/core/use_tuple.hpp"

namespace hub {
namespace detail {

bool QueuedWait::grant() const {
  const auto alive = channel.lock();
  return alive && alive->try_send(boost::system::error_code{});
}

bool take_out(std::deque<QueuedWait>& queue, const WaitChannel* id) {
  auto it = std::find_if(queue.begin(), queue.end(), [id](const QueuedWait& w) { return w.id == id; });
  if (it == queue.end()) return false;
  queue.erase(it);
  return true;
}

bool grant_first(std::deque<QueuedWait>& queue) {
  while (!queue.empty()) {
    const QueuedWait next = std::move(queue.front());
    queue.pop_front();
    if (next.grant()) return true;
  }
  return false;
}

void grant_all(std::deque<QueuedWait>& queue) {
  for (const auto& w : queue) w.grant();
  queue.clear();
}

}  // namespace detail

namespace {

// A cancelled wait was taken off the queue before anyone granted it: it owns nothing, so it must
// hand back no guard (whose release would free a lock someone else holds).
void throw_if_not_granted(boost::system::error_code ec) {
  if (ec) throw boost::system::system_error(ec);
}
}  // namespace

// AsyncMutex

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
  auto [ec] = co_await async_lock(use_tuple);
  throw_if_not_granted(ec);
  co_return Guard(this);
}

AsyncMutex::Guard AsyncMutex::try_lock() {
  std::lock_guard lock(state_);
  if (locked_) return Guard();
  locked_ = true;
  return Guard(this);
}

void AsyncMutex::start(detail::QueuedWait wait) {
  if (!locked_) {
    // A wait cancelled already takes nothing, and the mutex stays free.
    if (wait.grant()) locked_ = true;
    return;
  }
  waiters_.push_back(std::move(wait));
}

void AsyncMutex::cancelled(const detail::WaitChannel* id) {
  std::lock_guard lock(state_);
  detail::take_out(waiters_, id);
}

void AsyncMutex::unlock() {
  std::lock_guard lock(state_);
  // Ownership passes straight to the next waiter, so nobody can barge in between.
  if (!detail::grant_first(waiters_)) locked_ = false;
}

// AsyncSemaphore

asio::awaitable<AsyncSemaphore::Guard> AsyncSemaphore::acquire() {
  auto [ec] = co_await async_acquire(use_tuple);
  throw_if_not_granted(ec);
  co_return Guard(this);
}

AsyncSemaphore::Guard AsyncSemaphore::try_acquire() {
  std::lock_guard lock(state_);
  // Those waiting come first.
  if (free_ == 0 || !waiters_.empty()) return Guard();
  --free_;
  return Guard(this);
}

std::size_t AsyncSemaphore::waiting() {
  std::lock_guard lock(state_);
  return waiters_.size();
}

void AsyncSemaphore::start(detail::QueuedWait wait) {
  if (free_ != 0 && waiters_.empty()) {
    if (wait.grant()) --free_;
    return;
  }
  waiters_.push_back(std::move(wait));
}

void AsyncSemaphore::cancelled(const detail::WaitChannel* id) {
  std::lock_guard lock(state_);
  detail::take_out(waiters_, id);
}

void AsyncSemaphore::release() {
  std::lock_guard lock(state_);
  // The place passes straight to the next waiter, so nobody can barge in between.
  if (!detail::grant_first(waiters_)) ++free_;
}

// AsyncRwLock

asio::awaitable<AsyncRwLock::Guard> AsyncRwLock::read() {
  auto [ec] = co_await async_lock(false, use_tuple);
  throw_if_not_granted(ec);
  co_return Guard(this, false);
}

asio::awaitable<AsyncRwLock::Guard> AsyncRwLock::write() {
  auto [ec] = co_await async_lock(true, use_tuple);
  throw_if_not_granted(ec);
  co_return Guard(this, true);
}

void AsyncRwLock::start(detail::QueuedWait wait, bool writer) {
  wait.writer = writer;
  const bool free_now = waiters_.empty() && !writer_ && (!writer || readers_ == 0);
  if (!free_now) {
    waiters_.push_back(std::move(wait));
    return;
  }
  if (!wait.grant()) return;
  if (writer) {
    writer_ = true;
  } else {
    ++readers_;
  }
}

void AsyncRwLock::cancelled(const detail::WaitChannel* id) {
  std::lock_guard lock(state_);
  // A cancelled writer at the front may have been holding back readers behind it.
  if (detail::take_out(waiters_, id)) grant_locked();
}

void AsyncRwLock::unlock(bool writer) {
  std::lock_guard lock(state_);
  if (writer) {
    writer_ = false;
  } else {
    --readers_;
  }
  grant_locked();
}

void AsyncRwLock::grant_locked() {
  while (!waiters_.empty() && !writer_) {
    const auto& front = waiters_.front();
    if (front.writer && readers_ != 0) return;
    // A grant only posts the waiter's completion, so it is safe under the state lock.
    if (front.grant()) {
      if (front.writer) {
        writer_ = true;
      } else {
        ++readers_;
      }
    }
    waiters_.pop_front();
  }
}

// Notify

void Notify::notify_one() {
  std::lock_guard lock(state_);
  if (!detail::grant_first(waiters_)) permit_ = true;
}

bool Notify::try_take() {
  std::lock_guard lock(state_);
  return std::exchange(permit_, false);
}

asio::awaitable<void> Notify::wait() {
  co_await async_wait(use_tuple);
}

void Notify::start(detail::QueuedWait wait) {
  if (!permit_) {
    waiters_.push_back(std::move(wait));
    return;
  }
  if (wait.grant()) permit_ = false;
}

void Notify::cancelled(const detail::WaitChannel* id) {
  std::lock_guard lock(state_);
  detail::take_out(waiters_, id);
}

// NotifyAll

void NotifyAll::notify_all() {
  std::lock_guard lock(state_);
  detail::grant_all(waiters_);
}

asio::awaitable<void> NotifyAll::wait() {
  co_await async_wait(use_tuple);
}

void NotifyAll::start(detail::QueuedWait wait) {
  waiters_.push_back(std::move(wait));
}

void NotifyAll::cancelled(const detail::WaitChannel* id) {
  std::lock_guard lock(state_);
  detail::take_out(waiters_, id);
}

// WatchSignal

std::uint64_t WatchSignal::revision() {
  std::lock_guard lock(state_);
  return revision_;
}

std::uint64_t WatchSignal::bump() {
  std::lock_guard lock(state_);
  const std::uint64_t now = ++revision_;
  detail::grant_all(waiters_);
  return now;
}

void WatchSignal::start(detail::QueuedWait wait, std::uint64_t seen) {
  if (revision_ != seen) {
    wait.grant();
    return;
  }
  waiters_.push_back(std::move(wait));
}

void WatchSignal::cancelled(const detail::WaitChannel* id) {
  std::lock_guard lock(state_);
  detail::take_out(waiters_, id);
}

asio::awaitable<std::uint64_t> WatchSignal::Subscriber::changed() {
  co_await async_changed(use_tuple);
  co_return read();
}

// sleep_or_wake

namespace {

// One sleep_or_wake. The wake-up side alone decides the outcome: a wait granted before the
// timer's cancellation reached it owns the notification, and one cancelled took nothing. The two
// sides may run on different threads, so the timer cancels only under the lock, and only while
// the wake-up wait (and the channel it waits on) is still there.
using SleepDone = asio::experimental::concurrent_channel<void(boost::system::error_code, WaitOutcome)>;

struct SleepRace {
  std::mutex mutex;
  bool decided = false;
  WaitOutcome outcome = WaitOutcome::timer;
  asio::cancellation_signal stop_wake;
  // Where the decision is sent. A channel whose only receive was cancelled refuses every later
  // send (Boost 1.81 leaves it blocked), so a cancelled wait awaits the decision on a fresh one.
  std::shared_ptr<SleepDone> done;
};

}  // namespace

asio::awaitable<WaitOutcome> sleep_or_wake(asio::steady_timer& timer, Notify& wake) {
  if (wake.try_take()) co_return WaitOutcome::woken;
  const auto executor = co_await asio::this_coro::executor;
  const auto race = std::make_shared<SleepRace>();
  race->done = std::make_shared<SleepDone>(executor, 1);
  const auto first = race->done;
  // The wake-up wait starts first, so the timer side always finds it to cancel.
  wake.async_wait(asio::bind_cancellation_slot(race->stop_wake.slot(),
                                               asio::bind_executor(executor, [race](boost::system::error_code ec) {
                                                 std::lock_guard lock(race->mutex);
                                                 race->decided = true;
                                                 race->outcome = ec ? WaitOutcome::timer : WaitOutcome::woken;
                                                 race->done->try_send(boost::system::error_code{}, race->outcome);
                                               })));
  timer.async_wait(asio::bind_executor(executor, [race](boost::system::error_code) {
    std::lock_guard lock(race->mutex);
    if (!race->decided) race->stop_wake.emit(asio::cancellation_type::all);
  }));
  auto [ec, outcome] = co_await first->async_receive(use_tuple);
  if (ec) {
    // Cancelled: the wake-up wait is ended too, and its decision awaited, so that nothing of this
    // wait is left to take a notification later; one it was granted meanwhile is stored again.
    std::shared_ptr<SleepDone> settle;
    bool woken = false;
    {
      std::lock_guard lock(race->mutex);
      if (race->decided) {
        woken = race->outcome == WaitOutcome::woken;
      } else {
        settle = race->done = std::make_shared<SleepDone>(executor, 1);
        race->stop_wake.emit(asio::cancellation_type::all);
      }
    }
    timer.cancel();
    if (settle) {
      // The decision is on its way: awaited whatever the task's cancellation, which stays in
      // force for the task's next wait.
      const bool throws = co_await asio::this_coro::throw_if_cancelled();
      co_await asio::this_coro::throw_if_cancelled(false);
      auto [settled_ec, settled] =
          co_await settle->async_receive(asio::bind_cancellation_slot(asio::cancellation_slot(), use_tuple));
      co_await asio::this_coro::throw_if_cancelled(throws);
      woken = !settled_ec && settled == WaitOutcome::woken;
    }
    if (woken) wake.notify_one();
    throw boost::system::system_error(asio::error::operation_aborted);
  }
  if (outcome == WaitOutcome::woken) timer.cancel();
  co_return outcome;
}

asio::awaitable<WaitOutcome> sleep_or_wake_for(std::chrono::steady_clock::duration delay, Notify& wake) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  co_return co_await sleep_or_wake(timer, wake);
}

asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration delay) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  // Nobody else holds the timer: an aborted wait was cancelled from outside, and ends the task's
  // wait as any other cancelled wait does.
  auto [ec] = co_await timer.async_wait(use_tuple);
  if (ec == asio::error::operation_aborted) throw boost::system::system_error(ec);
}

}  // namespace hub
