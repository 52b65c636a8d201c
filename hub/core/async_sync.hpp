#pragma once

// The waits the hub's tasks share: an async mutex, a counting semaphore, a fair reader-writer lock, a notify-one
// wake-up that keeps one permit, a notify-all kick, a watch channel carrying a revision, and `sleep_or_wake`. Each may
// be used from any thread of the run time: a std::mutex guards its state, and every wait is one of Asio's channels,
// which posts the completion to the waiter's own executor, never running it inline.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/basic_concurrent_channel.hpp>
#include <boost/asio/experimental/channel_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>

namespace hub {

namespace asio = boost::asio;

namespace detail {

// A channel's usual traits but for one thing: a cancelled receive ends with operation_aborted, as
// Asio's own operations do.
template <typename... Signatures>
struct WaitTraits {
  template <typename... NewSignatures>
  struct rebind {
    using other = WaitTraits<NewSignatures...>;
  };
  template <typename Element>
  struct container {
    using type = std::deque<Element>;
  };
  using receive_cancelled_signature = void(boost::system::error_code);
  template <typename F>
  static void invoke_receive_cancelled(F f) {
    std::move(f)(boost::system::error_code(asio::error::operation_aborted));
  }
  using receive_closed_signature = void(boost::system::error_code);
  template <typename F>
  static void invoke_receive_closed(F f) {
    std::move(f)(boost::system::error_code(asio::experimental::error::channel_closed));
  }
};

// Each wait is a receive on a channel of its own with no room to buffer: a grant is a send that
// succeeds only while the receive is still pending, so a wait is either granted or cancelled,
// never both, whatever threads the two come from. The channel posts the completion to the
// waiter's executor, and its context's shutdown drops the waits still pending.
using WaitChannel =
    asio::experimental::basic_concurrent_channel<asio::any_io_executor, WaitTraits<>, void(boost::system::error_code)>;

// A pending wait as its primitive queues it.
struct QueuedWait {
  std::weak_ptr<WaitChannel> channel;
  const WaitChannel* id = nullptr;
  bool writer = false;  // for the reader-writer lock

  // Completes the wait; false when it ended already (cancelled) and so took nothing.
  bool grant() const;
};

// Starts a wait: `start(wait)` runs under `state` and grants it at once or queues it;
// `aborted(id)`, when a cancellation ended the wait first, takes it off the queue (under `state`
// too, which it takes itself).
template <typename Token, typename Start, typename Aborted>
auto initiate_wait(Token&& token, std::mutex& state, Start start, Aborted aborted) {
  return asio::async_initiate<Token, void(boost::system::error_code)>(
      [&state, start, aborted](auto handler) mutable {
        const auto executor = asio::get_associated_executor(handler);
        const auto slot = asio::get_associated_cancellation_slot(handler);
        auto channel = std::make_shared<WaitChannel>(executor);
        QueuedWait wait{channel, channel.get()};
        // The receive's handler keeps the channel until it runs or the context drops it.
        channel->async_receive(asio::bind_cancellation_slot(
            slot, asio::bind_executor(executor,
                                      [h = std::move(handler), channel, aborted](boost::system::error_code ec) mutable {
                                        if (ec) aborted(channel.get());
                                        std::move(h)(ec);
                                      })));
        std::lock_guard lock(state);
        start(std::move(wait));
      },
      token);
}

// Takes the wait `id` off the queue; true when it was there.
bool take_out(std::deque<QueuedWait>& queue, const WaitChannel* id);
// Grants the first wait still pending, dropping cancelled ones; false when none was.
bool grant_first(std::deque<QueuedWait>& queue);
// Grants every queued wait.
void grant_all(std::deque<QueuedWait>& queue);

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
        std::forward<Token>(token), state_, [this](detail::QueuedWait w) { start(std::move(w)); },
        [this](const detail::WaitChannel* id) { cancelled(id); });
  }
  asio::awaitable<Guard> lock();
  // The guard, or an empty one when the mutex is held. A test hook: it tells a test whether the
  // mutex is held at that moment; the hub itself always waits for its turn.
  Guard try_lock();

 private:
  void start(detail::QueuedWait wait);
  void cancelled(const detail::WaitChannel* id);
  void unlock();

  std::mutex state_;
  bool locked_ = false;
  std::deque<detail::QueuedWait> waiters_;
};

// A counting semaphore: up to `count` holders at once, waiters served in arrival order. Its
// guard may be held across co_await and handed to whatever finishes the work. Cancelled waits
// behave as the mutex's do.
class AsyncSemaphore {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncSemaphore* s) : semaphore_(s) {}
    Guard(Guard&& o) noexcept : semaphore_(std::exchange(o.semaphore_, nullptr)) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        release();
        semaphore_ = std::exchange(o.semaphore_, nullptr);
      }
      return *this;
    }
    ~Guard() { release(); }
    void release() {
      if (semaphore_ != nullptr) std::exchange(semaphore_, nullptr)->release();
    }
    bool owns() const { return semaphore_ != nullptr; }

   private:
    AsyncSemaphore* semaphore_ = nullptr;
  };

  explicit AsyncSemaphore(std::size_t count) : free_(count) {}

  template <typename Token>
  auto async_acquire(Token&& token) {
    return detail::initiate_wait(
        std::forward<Token>(token), state_, [this](detail::QueuedWait w) { start(std::move(w)); },
        [this](const detail::WaitChannel* id) { cancelled(id); });
  }
  asio::awaitable<Guard> acquire();
  // A place, or an empty guard when none is free.
  Guard try_acquire();
  // How many wait for a place now.
  std::size_t waiting();

 private:
  void start(detail::QueuedWait wait);
  void cancelled(const detail::WaitChannel* id);
  void release();

  std::mutex state_;
  std::size_t free_;
  std::deque<detail::QueuedWait> waiters_;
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
        std::forward<Token>(token), state_, [this, writer](detail::QueuedWait w) { start(std::move(w), writer); },
        [this](const detail::WaitChannel* id) { cancelled(id); });
  }
  asio::awaitable<Guard> read();
  asio::awaitable<Guard> write();

 private:
  void start(detail::QueuedWait wait, bool writer);
  void cancelled(const detail::WaitChannel* id);
  void unlock(bool writer);
  void grant_locked();  // with state_ held

  std::mutex state_;
  std::uint32_t readers_ = 0;
  bool writer_ = false;
  std::deque<detail::QueuedWait> waiters_;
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
        std::forward<Token>(token), state_, [this](detail::QueuedWait w) { start(std::move(w)); },
        [this](const detail::WaitChannel* id) { cancelled(id); });
  }
  asio::awaitable<void> wait();

 private:
  void start(detail::QueuedWait wait);
  void cancelled(const detail::WaitChannel* id);

  std::mutex state_;
  bool permit_ = false;
  std::deque<detail::QueuedWait> waiters_;
};

// A notify-all kick: wakes whoever waits at that moment and keeps nothing.
class NotifyAll {
 public:
  void notify_all();

  template <typename Token>
  auto async_wait(Token&& token) {
    return detail::initiate_wait(
        std::forward<Token>(token), state_, [this](detail::QueuedWait w) { start(std::move(w)); },
        [this](const detail::WaitChannel* id) { cancelled(id); });
  }
  asio::awaitable<void> wait();

 private:
  void start(detail::QueuedWait wait);
  void cancelled(const detail::WaitChannel* id);

  std::mutex state_;
  std::deque<detail::QueuedWait> waiters_;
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
        std::forward<Token>(token), state_, [this, seen](detail::QueuedWait w) { start(std::move(w), seen); },
        [this](const detail::WaitChannel* id) { cancelled(id); });
  }

 private:
  void start(detail::QueuedWait wait, std::uint64_t seen);
  void cancelled(const detail::WaitChannel* id);

  std::mutex state_;
  std::uint64_t revision_ = 0;
  std::deque<detail::QueuedWait> waiters_;
};

enum class WaitOutcome { timer, woken };

// Waits for the timer (already set to the task's delay) or the wake-up, whichever comes first.
// A notification is never lost: it either ends this wait or stays stored for the next one.
// Cancellable: a cancelled wait throws operation_aborted and takes no notification, neither one
// given later nor one that reached it as it was cancelled (that one is stored again).
asio::awaitable<WaitOutcome> sleep_or_wake(asio::steady_timer& timer, Notify& wake);

// `sleep_or_wake` with a fresh timer set to `delay`.
asio::awaitable<WaitOutcome> sleep_or_wake_for(std::chrono::steady_clock::duration delay, Notify& wake);

// A plain sleep on a timer of its own; cancellable (operation_aborted).
asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration delay);

}  // namespace hub
