#include "hub/core/async_sync.hpp"

#include <algorithm>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include "hub/core/use_tuple.hpp"

namespace hub {
namespace detail {
namespace {

// Every wait still parked on one execution context. Its shutdown (when the io_context is torn
// down) drops their handlers, as the context does with its own pending operations.
class ParkedWaits : public asio::execution_context::service {
 public:
  using key_type = ParkedWaits;
  static inline asio::execution_context::id id;

  explicit ParkedWaits(asio::execution_context& c) : asio::execution_context::service(c) {}

  void add(const ParkedPtr& w) {
    std::lock_guard lock(mutex_);
    waits_.emplace(w.get(), w);
  }
  void remove(const ParkedWait* w) {
    std::lock_guard lock(mutex_);
    waits_.erase(w);
  }

 private:
  void shutdown() override {
    // Handlers are destroyed outside the lock: destroying a coroutine frame may release a guard,
    // which resumes (and so unregisters) another wait.
    for (;;) {
      std::vector<std::move_only_function<void(boost::system::error_code)>> dropped;
      {
        std::lock_guard lock(mutex_);
        if (waits_.empty()) return;
        for (auto& [raw, weak] : waits_) {
          if (auto w = weak.lock()) dropped.push_back(std::move(w->handler));
        }
        waits_.clear();
      }
      dropped.clear();
    }
  }

  std::mutex mutex_;
  std::unordered_map<const ParkedWait*, std::weak_ptr<ParkedWait>> waits_;
};

}  // namespace

ParkedPtr park_handler(std::move_only_function<void(boost::system::error_code)> post_to_executor,
                       asio::execution_context& context) {
  auto w = std::make_shared<ParkedWait>();
  w->handler = std::move(post_to_executor);
  auto& registry = asio::use_service<ParkedWaits>(context);
  w->registry = &registry;
  registry.add(w);
  return w;
}

bool resume(const ParkedPtr& wait, boost::system::error_code ec) {
  if (!wait || !wait->handler) return false;
  auto handler = std::move(wait->handler);
  wait->handler = nullptr;
  if (wait->registry != nullptr) static_cast<ParkedWaits*>(wait->registry)->remove(wait.get());
  handler(ec);
  return true;
}

bool take_out(std::deque<ParkedPtr>& queue, const ParkedPtr& wait) {
  auto it = std::find(queue.begin(), queue.end(), wait);
  if (it == queue.end()) return false;
  queue.erase(it);
  return true;
}

void cancel_queued(std::mutex& state, std::deque<ParkedPtr>& queue, const ParkedPtr& wait) {
  {
    std::lock_guard lock(state);
    if (!take_out(queue, wait)) return;
  }
  resume(wait, asio::error::operation_aborted);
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

void AsyncMutex::start(detail::ParkedPtr wait) {
  std::unique_lock lock(state_);
  if (!locked_) {
    locked_ = true;
    lock.unlock();
    detail::resume(wait);
    return;
  }
  waiters_.push_back(std::move(wait));
}

void AsyncMutex::cancel(const detail::ParkedPtr& wait) {
  detail::cancel_queued(state_, waiters_, wait);
}

void AsyncMutex::unlock() {
  std::unique_lock lock(state_);
  if (waiters_.empty()) {
    locked_ = false;
    return;
  }
  // Ownership passes straight to the next waiter, so nobody can barge in between.
  auto next = std::move(waiters_.front());
  waiters_.pop_front();
  lock.unlock();
  detail::resume(next);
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

void AsyncRwLock::start(detail::ParkedPtr wait, bool writer) {
  std::unique_lock lock(state_);
  const bool free_now = waiters_.empty() && !writer_ && (!writer || readers_ == 0);
  if (free_now) {
    if (writer) {
      writer_ = true;
    } else {
      ++readers_;
    }
    lock.unlock();
    detail::resume(wait);
    return;
  }
  waiters_.push_back({std::move(wait), writer});
}

void AsyncRwLock::cancel(const detail::ParkedPtr& wait) {
  std::vector<detail::ParkedPtr> granted;
  {
    std::lock_guard lock(state_);
    auto it = std::find_if(waiters_.begin(), waiters_.end(), [&](const Waiter& w) { return w.wait == wait; });
    if (it == waiters_.end()) return;
    waiters_.erase(it);
    // A cancelled writer at the front may have been holding back readers behind it.
    grant_locked();
  }
  detail::resume(wait, asio::error::operation_aborted);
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
    auto& front = waiters_.front();
    if (front.writer) {
      if (readers_ != 0) return;
      writer_ = true;
    } else {
      ++readers_;
    }
    // Resuming only posts the waiter's handler, so it is safe under the state lock.
    detail::resume(front.wait);
    waiters_.pop_front();
  }
}

// Notify

void Notify::notify_one() {
  std::unique_lock lock(state_);
  if (waiters_.empty()) {
    permit_ = true;
    return;
  }
  auto next = std::move(waiters_.front());
  waiters_.pop_front();
  lock.unlock();
  detail::resume(next);
}

bool Notify::try_take() {
  std::lock_guard lock(state_);
  return std::exchange(permit_, false);
}

asio::awaitable<void> Notify::wait() {
  co_await async_wait(use_tuple);
}

void Notify::start(detail::ParkedPtr wait) {
  std::unique_lock lock(state_);
  if (std::exchange(permit_, false)) {
    lock.unlock();
    detail::resume(wait);
    return;
  }
  waiters_.push_back(std::move(wait));
}

bool Notify::enqueue_or_take(detail::ParkedPtr wait) {
  std::lock_guard lock(state_);
  if (std::exchange(permit_, false)) return true;
  waiters_.push_back(std::move(wait));
  return false;
}

bool Notify::withdraw(const detail::ParkedPtr& wait) {
  std::lock_guard lock(state_);
  return detail::take_out(waiters_, wait);
}

void Notify::cancel(const detail::ParkedPtr& wait) {
  detail::cancel_queued(state_, waiters_, wait);
}

// NotifyAll

void NotifyAll::notify_all() {
  std::deque<detail::ParkedPtr> woken;
  {
    std::lock_guard lock(state_);
    woken.swap(waiters_);
  }
  for (auto& w : woken) detail::resume(w);
}

asio::awaitable<void> NotifyAll::wait() {
  co_await async_wait(use_tuple);
}

void NotifyAll::start(detail::ParkedPtr wait) {
  std::lock_guard lock(state_);
  waiters_.push_back(std::move(wait));
}

void NotifyAll::cancel(const detail::ParkedPtr& wait) {
  detail::cancel_queued(state_, waiters_, wait);
}

// WatchSignal

std::uint64_t WatchSignal::revision() {
  std::lock_guard lock(state_);
  return revision_;
}

std::uint64_t WatchSignal::bump() {
  std::deque<detail::ParkedPtr> woken;
  std::uint64_t now;
  {
    std::lock_guard lock(state_);
    now = ++revision_;
    woken.swap(waiters_);
  }
  for (auto& w : woken) detail::resume(w);
  return now;
}

void WatchSignal::start(detail::ParkedPtr wait, std::uint64_t seen) {
  std::unique_lock lock(state_);
  if (revision_ != seen) {
    lock.unlock();
    detail::resume(wait);
    return;
  }
  waiters_.push_back(std::move(wait));
}

void WatchSignal::cancel(const detail::ParkedPtr& wait) {
  detail::cancel_queued(state_, waiters_, wait);
}

asio::awaitable<std::uint64_t> WatchSignal::Subscriber::changed() {
  co_await async_changed(use_tuple);
  co_return read();
}

// sleep_or_wake

namespace {

// One sleep_or_wake: whichever side claims it first decides the outcome, under its lock.
struct SleepRace {
  std::mutex mutex;
  bool done = false;
  WaitOutcome outcome = WaitOutcome::timer;
  detail::ParkedPtr caller;

  void finish_locked(WaitOutcome o) {
    if (done) return;
    done = true;
    outcome = o;
    detail::resume(caller);
  }
};

}  // namespace

asio::awaitable<WaitOutcome> sleep_or_wake(asio::steady_timer& timer, Notify& wake) {
  if (wake.try_take()) co_return WaitOutcome::woken;
  auto race = std::make_shared<SleepRace>();
  const auto executor = co_await asio::this_coro::executor;
  co_await asio::async_initiate<decltype(use_tuple), void(boost::system::error_code)>(
      [&](auto handler) {
        race->caller = detail::park(std::move(handler));
        // The wake-up side: a waiter that a notifier takes off the queue and completes. Whoever
        // takes it off the queue owns the notification, so none is lost: either this wait
        // reports it, or the timer side withdrew the waiter before any notifier saw it.
        auto waiter = std::make_shared<detail::ParkedWait>();
        waiter->handler = [race](boost::system::error_code) {
          std::lock_guard l(race->mutex);
          race->finish_locked(WaitOutcome::woken);
        };
        // Both sides need the race lock, so neither can resume the caller (who may then touch
        // or destroy the timer) before both are set up here.
        std::lock_guard lock(race->mutex);
        timer.async_wait(asio::bind_executor(executor, [race, waiter, &wake](boost::system::error_code) {
          std::lock_guard l(race->mutex);
          // Not done means the caller is still suspended, so `wake` is still there.
          if (race->done) return;
          if (wake.withdraw(waiter)) race->finish_locked(WaitOutcome::timer);
        }));
        if (wake.enqueue_or_take(waiter)) race->finish_locked(WaitOutcome::woken);
      },
      use_tuple);
  if (race->outcome == WaitOutcome::woken) timer.cancel();
  co_return race->outcome;
}

asio::awaitable<WaitOutcome> sleep_or_wake_for(std::chrono::steady_clock::duration delay, Notify& wake) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  co_return co_await sleep_or_wake(timer, wake);
}

asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration delay) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  co_await timer.async_wait(use_tuple);
}

}  // namespace hub
