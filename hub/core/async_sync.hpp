#pragma once

// The waits the hub's tasks share: an async mutex, a fair reader-writer lock, a notify-one wake-up
// that keeps one permit, a notify-all kick, a watch channel carrying a revision, and
// `sleep_or_wake`. Each may be used from any thread of the run time: a std::mutex guards its
// state and every completion is posted to the waiter's own executor, never run inline.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>

namespace hub {

namespace asio = boost::asio;

namespace detail {

// One suspended wait. `resume` posts the waiter's handler with the outcome; it runs at most once.
struct ParkedWait {
  std::move_only_function<void(boost::system::error_code)> handler;
  // The context's list of parked waits; null for an internal waiter that holds no coroutine.
  asio::execution_context::service* registry = nullptr;
};
using ParkedPtr = std::shared_ptr<ParkedWait>;

// Parks a handler: wraps it so that completing it posts to its associated executor, and registers
// it with that executor's context so that the context's shutdown can drop it. A parked handler
// holds a coroutine frame, which may hold the very object the wait is parked in; without this
// the two would keep each other alive past the end of the run.
ParkedPtr park_handler(std::move_only_function<void(boost::system::error_code)> post_to_executor,
                       asio::execution_context& context);

// Completes a parked wait with `ec`; false when it was already completed or dropped.
bool resume(const ParkedPtr& wait, boost::system::error_code ec = {});

template <typename Handler>
ParkedPtr park(Handler&& handler) {
  // A parked wait counts as outstanding work, as a pending timer does.
  auto executor = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
  auto& context = asio::query(executor, asio::execution::context);
  return park_handler(
      [h = std::forward<Handler>(handler), executor](boost::system::error_code ec) mutable {
        asio::post(executor, [h = std::move(h), ec]() mutable { std::move(h)(ec); });
      },
      context);
}

// Starts a wait on a primitive: `start(wait)` decides under the primitive's lock whether to
// resume at once or to queue it; `cancel(wait)` takes it off the queue if it is still there.
template <typename Token, typename Start, typename Cancel>
auto initiate_wait(Token&& token, Start start, Cancel cancel) {
  return asio::async_initiate<Token, void(boost::system::error_code)>(
      [start, cancel](auto handler) mutable {
        auto slot = asio::get_associated_cancellation_slot(handler);
        ParkedPtr wait = park(std::move(handler));
        if (slot.is_connected()) {
          slot.assign([cancel, weak = std::weak_ptr<ParkedWait>(wait)](asio::cancellation_type) mutable {
            if (auto w = weak.lock()) cancel(w);
          });
        }
        start(std::move(wait));
      },
      token);
}

// Removes `wait` from `queue` if it is there; true when it was.
bool take_out(std::deque<ParkedPtr>& queue, const ParkedPtr& wait);

// A cancelled wait still queued (under `state`) is taken out and completed as aborted.
void cancel_queued(std::mutex& state, std::deque<ParkedPtr>& queue, const ParkedPtr& wait);

// A value reached through the guard that holds its lock.
template <typename Guard, typename P>
class LockedValue {
 public:
  LockedValue(Guard g, P* v) : guard_(std::move(g)), value_(v) {}
  P& operator*() const { return *value_; }
  P* operator->() const { return value_; }

 private:
  Guard guard_;
  P* value_;
};

}  // namespace detail

// An async mutex: waiters are served in arrival order; the guard may be held across co_await.
// A wait that is cancelled before it is granted takes nothing and throws operation_aborted, as
// Asio's own awaitable operations do; one granted before the cancellation came keeps its guard.
class AsyncMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* m) : mutex_(m) {}
    Guard(Guard&& o) noexcept : mutex_(std::exchange(o.mutex_, nullptr)) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        release();
        mutex_ = std::exchange(o.mutex_, nullptr);
      }
      return *this;
    }
    ~Guard() { release(); }
    void release() {
      if (mutex_ != nullptr) std::exchange(mutex_, nullptr)->unlock();
    }
    bool owns() const { return mutex_ != nullptr; }

   private:
    AsyncMutex* mutex_ = nullptr;
  };

  template <typename Token>
  auto async_lock(Token&& token) {
    return detail::initiate_wait(
        std::forward<Token>(token), [this](detail::ParkedPtr w) { start(std::move(w)); },
        [this](const detail::ParkedPtr& w) { cancel(w); });
  }
  asio::awaitable<Guard> lock();
  // The guard, or an empty one when the mutex is held.
  Guard try_lock();

 private:
  void start(detail::ParkedPtr wait);
  void cancel(const detail::ParkedPtr& wait);
  void unlock();

  std::mutex state_;
  bool locked_ = false;
  std::deque<detail::ParkedPtr> waiters_;
};

// A value behind an async mutex.
template <typename T>
class AsyncMutexed {
 public:
  using Locked = detail::LockedValue<AsyncMutex::Guard, T>;

  AsyncMutexed() = default;
  explicit AsyncMutexed(T v) : value_(std::move(v)) {}
  // The value without the lock, only while nothing else can reach it (while it is being built).
  T& unshared() { return value_; }
  asio::awaitable<Locked> lock() {
    auto guard = co_await mutex_.lock();
    co_return Locked(std::move(guard), &value_);
  }

 private:
  AsyncMutex mutex_;
  T value_{};
};

// A fair reader-writer lock: many readers or one writer, granted in arrival order, so a waiting
// writer holds back readers that come after it.
// Cancelled waits behave as the mutex's do.
class AsyncRwLock {
 public:
  class Guard {
   public:
    Guard() = default;
    Guard(AsyncRwLock* l, bool writer) : lock_(l), writer_(writer) {}
    Guard(Guard&& o) noexcept : lock_(std::exchange(o.lock_, nullptr)), writer_(o.writer_) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        release();
        lock_ = std::exchange(o.lock_, nullptr);
        writer_ = o.writer_;
      }
      return *this;
    }
    ~Guard() { release(); }
    void release() {
      if (lock_ != nullptr) std::exchange(lock_, nullptr)->unlock(writer_);
    }
    bool owns() const { return lock_ != nullptr; }

   private:
    AsyncRwLock* lock_ = nullptr;
    bool writer_ = false;
  };

  template <typename Token>
  auto async_lock(bool writer, Token&& token) {
    return detail::initiate_wait(
        std::forward<Token>(token), [this, writer](detail::ParkedPtr w) { start(std::move(w), writer); },
        [this](const detail::ParkedPtr& w) { cancel(w); });
  }
  asio::awaitable<Guard> read();
  asio::awaitable<Guard> write();

 private:
  struct Waiter {
    detail::ParkedPtr wait;
    bool writer;
  };
  void start(detail::ParkedPtr wait, bool writer);
  void cancel(const detail::ParkedPtr& wait);
  void unlock(bool writer);
  void grant_locked();  // with state_ held

  std::mutex state_;
  std::uint32_t readers_ = 0;
  bool writer_ = false;
  std::deque<Waiter> waiters_;
};

// A value behind a fair reader-writer lock.
template <typename T>
class AsyncRwLocked {
 public:
  template <typename P>
  using Locked = detail::LockedValue<AsyncRwLock::Guard, P>;

  AsyncRwLocked() = default;
  explicit AsyncRwLocked(T v) : value_(std::move(v)) {}
  // The value without the lock, only while nothing else can reach it (while it is being built).
  T& unshared() { return value_; }
  asio::awaitable<Locked<const T>> read() {
    auto guard = co_await lock_.read();
    co_return Locked<const T>(std::move(guard), &value_);
  }
  asio::awaitable<Locked<T>> write() {
    auto guard = co_await lock_.write();
    co_return Locked<T>(std::move(guard), &value_);
  }

 private:
  AsyncRwLock lock_;
  T value_{};
};

// Note for every async_* initiation below: the completion is posted to the handler's associated
// executor, so a handler with none (as inside a parallel group) must be bound with
// asio::bind_executor first.

// A notify-one wake-up. A notification given while nobody waits is kept as one permit (several
// count as one) and ends the next wait at once.
class Notify {
 public:
  void notify_one();
  // Takes the stored permit, if any.
  bool try_take();

  template <typename Token>
  auto async_wait(Token&& token) {
    return detail::initiate_wait(
        std::forward<Token>(token), [this](detail::ParkedPtr w) { start(std::move(w)); },
        [this](const detail::ParkedPtr& w) { cancel(w); });
  }
  asio::awaitable<void> wait();

  // For composed waits: takes the stored permit (true) or queues the waiter without completing
  // it; and takes a queued waiter back (true when no notifier has it).
  bool enqueue_or_take(detail::ParkedPtr wait);
  bool withdraw(const detail::ParkedPtr& wait);

 private:
  void start(detail::ParkedPtr wait);
  void cancel(const detail::ParkedPtr& wait);

  std::mutex state_;
  bool permit_ = false;
  std::deque<detail::ParkedPtr> waiters_;
};

// A notify-all kick: wakes whoever waits at that moment and keeps nothing.
class NotifyAll {
 public:
  void notify_all();

  template <typename Token>
  auto async_wait(Token&& token) {
    return detail::initiate_wait(
        std::forward<Token>(token), [this](detail::ParkedPtr w) { start(std::move(w)); },
        [this](const detail::ParkedPtr& w) { cancel(w); });
  }
  asio::awaitable<void> wait();

 private:
  void start(detail::ParkedPtr wait);
  void cancel(const detail::ParkedPtr& wait);

  std::mutex state_;
  std::deque<detail::ParkedPtr> waiters_;
};

// A watch channel whose value is a 64-bit revision starting at 0: the owner bumps it and every
// waiting subscriber wakes.
class WatchSignal {
 public:
  class Subscriber {
   public:
    explicit Subscriber(WatchSignal& s) : signal_(&s), seen_(s.revision()) {}
    // The current revision, which from now on counts as seen.
    std::uint64_t read() { return seen_ = signal_->revision(); }
    // Waits until the revision differs from the last one seen; returns the new one.
    asio::awaitable<std::uint64_t> changed();

    template <typename Token>
    auto async_changed(Token&& token) {
      return signal_->async_wait_past(seen_, std::forward<Token>(token));
    }

   private:
    WatchSignal* signal_;
    std::uint64_t seen_;
  };

  std::uint64_t revision();
  // Adds 1 and wakes every waiter; the new revision.
  std::uint64_t bump();
  Subscriber subscribe() { return Subscriber(*this); }

  template <typename Token>
  auto async_wait_past(std::uint64_t seen, Token&& token) {
    return detail::initiate_wait(
        std::forward<Token>(token), [this, seen](detail::ParkedPtr w) { start(std::move(w), seen); },
        [this](const detail::ParkedPtr& w) { cancel(w); });
  }

 private:
  void start(detail::ParkedPtr wait, std::uint64_t seen);
  void cancel(const detail::ParkedPtr& wait);

  std::mutex state_;
  std::uint64_t revision_ = 0;
  std::deque<detail::ParkedPtr> waiters_;
};

enum class WaitOutcome { timer, woken };

// Waits for the timer (already set to the task's delay) or the wake-up, whichever comes first.
// A notification is never lost: it either ends this wait or stays stored for the next one. Not
// cancellable; the task's own timer bounds it.
asio::awaitable<WaitOutcome> sleep_or_wake(asio::steady_timer& timer, Notify& wake);

// `sleep_or_wake` with a fresh timer set to `delay`.
asio::awaitable<WaitOutcome> sleep_or_wake_for(std::chrono::steady_clock::duration delay, Notify& wake);

// A plain sleep on a timer of its own.
asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration delay);

}  // namespace hub
