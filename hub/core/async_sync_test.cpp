// The shared waits, driven by hand on one io_context: no sleeps, no real deadlines.

#include "hub/core/async_sync.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace {

using hub::AsyncMutex;
using hub::AsyncRwLock;
using hub::Notify;
using hub::NotifyAll;
using hub::WaitOutcome;
using hub::WatchSignal;
namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;

constexpr auto forever = std::chrono::hours(24 * 365);

template <typename F>
void spawn(asio::io_context& io, F f) {
  asio::co_spawn(io, std::move(f), asio::detached);
}

TEST(Notify, StoredPermitEndsTheNextWaitAndSeveralCountAsOne) {
  asio::io_context io;
  Notify wake;
  wake.notify_one();
  wake.notify_one();
  std::vector<WaitOutcome> outcomes;
  spawn(io, [&]() -> asio::awaitable<void> {
    for (int i = 0; i < 2; ++i) {
      asio::steady_timer t(io, forever);
      outcomes.push_back(co_await hub::sleep_or_wake(t, wake));
    }
  });
  io.poll();
  // Two notifications before the first wait gave one early pass; the second wait is parked.
  EXPECT_EQ(outcomes, std::vector<WaitOutcome>{WaitOutcome::woken});
  wake.notify_one();
  io.poll();
  EXPECT_EQ(outcomes, (std::vector<WaitOutcome>{WaitOutcome::woken, WaitOutcome::woken}));
}

TEST(Notify, TwoWakeUpsWhileBusyGiveOneEarlyPass) {
  asio::io_context io;
  Notify wake;
  asio::steady_timer busy(io, forever);  // the pass in progress
  std::vector<WaitOutcome> outcomes;
  bool in_pass = false;
  spawn(io, [&]() -> asio::awaitable<void> {
    in_pass = true;
    co_await busy.async_wait(asio::as_tuple(asio::use_awaitable));
    in_pass = false;
    for (int i = 0; i < 2; ++i) {
      asio::steady_timer t(io, i == 0 ? forever : 0ms);
      outcomes.push_back(co_await hub::sleep_or_wake(t, wake));
    }
  });
  io.poll();
  ASSERT_TRUE(in_pass);
  wake.notify_one();
  wake.notify_one();
  busy.cancel();
  io.run();
  EXPECT_EQ(outcomes, (std::vector<WaitOutcome>{WaitOutcome::woken, WaitOutcome::timer}));
}

TEST(Notify, WakeUpArrivingAsTheTimerWinsIsNotLost) {
  // The timer's completion is queued first; the notification either reaches the parked waiter
  // before the timer side can withdraw it (this wait is woken), or comes just after (the next
  // wait is). Either way exactly one of the two waits sees it.
  for (bool before_withdrawal : {true, false}) {
    asio::io_context io;
    Notify wake;
    asio::steady_timer timer(io, forever);
    std::vector<WaitOutcome> outcomes;
    spawn(io, [&]() -> asio::awaitable<void> {
      outcomes.push_back(co_await hub::sleep_or_wake(timer, wake));
      asio::steady_timer next(io, 0ms);
      outcomes.push_back(co_await hub::sleep_or_wake(next, wake));
    });
    io.poll();  // the first wait is parked on both sides
    timer.cancel();
    if (!before_withdrawal) io.poll_one();  // the timer side runs and withdraws the waiter
    wake.notify_one();
    io.run();
    ASSERT_EQ(outcomes.size(), 2u) << before_withdrawal;
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), WaitOutcome::woken), 1) << before_withdrawal;
    EXPECT_EQ(outcomes[0], before_withdrawal ? WaitOutcome::woken : WaitOutcome::timer);
    EXPECT_FALSE(wake.try_take());
  }
}

TEST(Notify, TimerOutcomeWhenNothingIsNotified) {
  asio::io_context io;
  Notify wake;
  std::optional<WaitOutcome> outcome;
  spawn(io, [&]() -> asio::awaitable<void> {
    asio::steady_timer t(io, 0ms);
    outcome = co_await hub::sleep_or_wake(t, wake);
  });
  io.run();
  EXPECT_EQ(outcome, WaitOutcome::timer);
  EXPECT_FALSE(wake.try_take());
}

// A cancelled sleep_or_wake ends at once with operation_aborted and takes no notification: not
// one given after it ended, nor one that reached it as it was being cancelled (that one is stored
// again for the next wait).
TEST(Notify, CancelledSleepOrWakeEndsAtOnceAndTakesNoNotification) {
  for (bool notified_as_cancelled : {false, true}) {
    asio::io_context io;
    Notify wake;
    asio::steady_timer timer(io, forever);
    asio::cancellation_signal cancel;
    std::optional<bool> aborted;
    asio::co_spawn(io, hub::sleep_or_wake(timer, wake),
                   asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e, WaitOutcome) {
                     bool was_aborted = false;
                     try {
                       if (e) std::rethrow_exception(e);
                     } catch (const boost::system::system_error& error) {
                       was_aborted = error.code() == asio::error::operation_aborted;
                     }
                     aborted = was_aborted;
                   }));
    io.poll();  // parked on both sides
    // In one turn of the run time, as a task that cancels another would: the wait is granted (its
    // completion not yet run) and then cancelled.
    asio::post(io, [&] {
      if (notified_as_cancelled) wake.notify_one();
      cancel.emit(asio::cancellation_type::terminal);
    });
    io.run();  // ends although its timer runs for a year
    EXPECT_EQ(aborted, true) << notified_as_cancelled;
    if (!notified_as_cancelled) wake.notify_one();
    EXPECT_TRUE(wake.try_take()) << notified_as_cancelled;
    EXPECT_FALSE(wake.try_take()) << notified_as_cancelled;
  }
}

TEST(NotifyAll, WakesCurrentWaitersAndStoresNothing) {
  asio::io_context io;
  NotifyAll kick;
  kick.notify_all();  // nobody waits: nothing is kept
  int woken = 0;
  for (int i = 0; i < 3; ++i) {
    spawn(io, [&]() -> asio::awaitable<void> {
      co_await kick.wait();
      ++woken;
    });
  }
  io.poll();
  EXPECT_EQ(woken, 0);
  kick.notify_all();
  io.poll();
  EXPECT_EQ(woken, 3);
}

TEST(AsyncMutex, GuardHeldAcrossAwaitSerialisesAndServesInOrder) {
  asio::io_context io;
  AsyncMutex mutex;
  asio::steady_timer hold(io, forever);
  std::vector<std::string> events;
  spawn(io, [&]() -> asio::awaitable<void> {
    auto g = co_await mutex.lock();
    events.push_back("a in");
    co_await hold.async_wait(asio::as_tuple(asio::use_awaitable));
    events.push_back("a out");
  });
  for (const char* name : {"b", "c"}) {
    spawn(io, [&, name]() -> asio::awaitable<void> {
      auto g = co_await mutex.lock();
      events.push_back(std::string(name) + " in");
    });
  }
  io.poll();
  EXPECT_EQ(events, std::vector<std::string>{"a in"});
  EXPECT_FALSE(mutex.try_lock().owns());
  hold.cancel();
  io.poll();
  EXPECT_EQ(events, (std::vector<std::string>{"a in", "a out", "b in", "c in"}));
  EXPECT_TRUE(mutex.try_lock().owns());
}

TEST(AsyncSemaphore, LetsCountHoldersInAndTheRestWaitInOrder) {
  asio::io_context io;
  hub::AsyncSemaphore places(2);
  asio::steady_timer hold_a(io, forever), hold_b(io, forever);
  std::vector<std::string> events;
  for (auto* hold : {&hold_a, &hold_b}) {
    spawn(io, [&, hold]() -> asio::awaitable<void> {
      auto g = co_await places.acquire();
      events.push_back(hold == &hold_a ? "a in" : "b in");
      co_await hold->async_wait(asio::as_tuple(asio::use_awaitable));
    });
  }
  for (const char* name : {"c", "d"}) {
    spawn(io, [&, name]() -> asio::awaitable<void> {
      auto g = co_await places.acquire();
      events.push_back(std::string(name) + " in");
    });
  }
  io.poll();
  EXPECT_EQ(events, (std::vector<std::string>{"a in", "b in"}));
  EXPECT_EQ(places.waiting(), 2u);
  EXPECT_FALSE(places.try_acquire().owns());
  hold_b.cancel();
  io.poll();
  EXPECT_EQ(events, (std::vector<std::string>{"a in", "b in", "c in", "d in"}));
  EXPECT_EQ(places.waiting(), 0u);
  // One place free while a still holds its own.
  auto free_one = places.try_acquire();
  EXPECT_TRUE(free_one.owns());
  EXPECT_FALSE(places.try_acquire().owns());
  free_one.release();
  hold_a.cancel();
  io.poll();
  auto one = places.try_acquire(), two = places.try_acquire();
  EXPECT_TRUE(one.owns() && two.owns());
}

// A wait that loses to its deadline takes no place; a guard moved on keeps its place until it goes.
TEST(AsyncSemaphore, AWaitLostToATimerTakesNothingAndAMovedGuardKeepsItsPlace) {
  asio::io_context io;
  hub::AsyncSemaphore places(1);
  auto held = places.try_acquire();
  ASSERT_TRUE(held.owns());
  std::optional<std::size_t> winner;
  spawn(io, [&]() -> asio::awaitable<void> {
    asio::steady_timer expired(io, 0ms);
    auto r = co_await (places.acquire() || expired.async_wait(asio::use_awaitable));
    winner = r.index();
  });
  io.run();
  ASSERT_EQ(winner, 1u);
  EXPECT_EQ(places.waiting(), 0u);
  hub::AsyncSemaphore::Guard moved = std::move(held);
  EXPECT_FALSE(held.owns());
  EXPECT_FALSE(places.try_acquire().owns());
  moved.release();
  EXPECT_TRUE(places.try_acquire().owns());
}

TEST(AsyncRwLock, WaitingWriterHoldsBackLaterReaders) {
  asio::io_context io;
  AsyncRwLock lock;
  asio::steady_timer hold_reader(io, forever), hold_writer(io, forever);
  std::vector<std::string> events;
  spawn(io, [&]() -> asio::awaitable<void> {
    auto g = co_await lock.read();
    events.push_back("r1 in");
    co_await hold_reader.async_wait(asio::as_tuple(asio::use_awaitable));
    events.push_back("r1 out");
  });
  spawn(io, [&]() -> asio::awaitable<void> {
    auto g = co_await lock.read();
    events.push_back("r2 in");
  });
  io.poll();
  spawn(io, [&]() -> asio::awaitable<void> {
    auto g = co_await lock.write();
    events.push_back("w in");
    co_await hold_writer.async_wait(asio::as_tuple(asio::use_awaitable));
    events.push_back("w out");
  });
  for (const char* name : {"r3", "r4"}) {
    spawn(io, [&, name]() -> asio::awaitable<void> {
      auto g = co_await lock.read();
      events.push_back(std::string(name) + " in");
    });
  }
  io.poll();
  // r2 shared the lock with r1; r3 and r4 queue behind the waiting writer.
  EXPECT_EQ(events, (std::vector<std::string>{"r1 in", "r2 in"}));
  hold_reader.cancel();
  io.poll();
  EXPECT_EQ(events, (std::vector<std::string>{"r1 in", "r2 in", "r1 out", "w in"}));
  hold_writer.cancel();
  io.poll();
  EXPECT_EQ(events, (std::vector<std::string>{"r1 in", "r2 in", "r1 out", "w in", "w out", "r3 in", "r4 in"}));
}

// A wait raced against a timer that has already run out: the timer wins and the wait is cancelled
// while it is still queued.
TEST(AsyncMutex, LockWaitLostToATimerTakesNothingAndReleasesNothing) {
  asio::io_context io;
  AsyncMutex mutex;
  auto held = mutex.try_lock();
  ASSERT_TRUE(held.owns());
  std::optional<std::size_t> winner;
  spawn(io, [&]() -> asio::awaitable<void> {
    asio::steady_timer expired(io, 0ms);
    auto r = co_await (mutex.lock() || expired.async_wait(asio::use_awaitable));
    winner = r.index();
  });
  io.run();
  ASSERT_EQ(winner, 1u);
  EXPECT_FALSE(mutex.try_lock().owns());  // the holder still has it
  held.release();
  EXPECT_TRUE(mutex.try_lock().owns());
}

TEST(AsyncRwLock, ReaderWaitLostToATimerStillLetsAWriterIn) {
  asio::io_context io;
  AsyncRwLock lock;
  std::optional<AsyncRwLock::Guard> writer;
  std::optional<std::size_t> winner;
  bool second_writer_in = false;
  spawn(io, [&]() -> asio::awaitable<void> { writer = co_await lock.write(); });
  io.poll();
  ASSERT_TRUE(writer && writer->owns());
  spawn(io, [&]() -> asio::awaitable<void> {
    asio::steady_timer expired(io, 0ms);
    auto r = co_await (lock.read() || expired.async_wait(asio::use_awaitable));
    winner = r.index();
  });
  io.restart();  // the poll above ran out of work, which stops the context
  io.run();
  ASSERT_EQ(winner, 1u);
  writer.reset();
  spawn(io, [&]() -> asio::awaitable<void> {
    auto g = co_await lock.write();
    second_writer_in = true;
  });
  io.restart();
  io.poll();
  EXPECT_TRUE(second_writer_in);
}

// Readers hold the lock, a writer waits and readers queue behind it; the writer gives up.
TEST(AsyncRwLock, WriterWaitLostToATimerLetsTheReadersBehindItIn) {
  asio::io_context io;
  AsyncRwLock lock;
  asio::steady_timer hold_reader(io, forever), give_up(io, forever);
  std::optional<std::size_t> winner;
  bool second_reader_in = false;
  spawn(io, [&]() -> asio::awaitable<void> {
    auto g = co_await lock.read();
    co_await hold_reader.async_wait(asio::as_tuple(asio::use_awaitable));
  });
  io.poll();
  spawn(io, [&]() -> asio::awaitable<void> {
    auto r = co_await (lock.write() || give_up.async_wait(asio::as_tuple(asio::use_awaitable)));
    winner = r.index();
  });
  spawn(io, [&]() -> asio::awaitable<void> {
    auto g = co_await lock.read();
    second_reader_in = true;
  });
  io.poll();
  ASSERT_FALSE(second_reader_in);  // held back by the waiting writer
  give_up.cancel();
  io.poll();
  EXPECT_EQ(winner, 1u);
  EXPECT_TRUE(second_reader_in);
  hold_reader.cancel();
  io.poll();
}

TEST(WatchSignal, SubscribersWakeOnEachBumpAndSeeTheRevision) {
  asio::io_context io;
  WatchSignal signal;
  EXPECT_EQ(signal.revision(), 0u);
  std::vector<std::uint64_t> seen;
  spawn(io, [&]() -> asio::awaitable<void> {
    auto sub = signal.subscribe();
    EXPECT_EQ(sub.read(), 0u);
    seen.push_back(co_await sub.changed());
    seen.push_back(co_await sub.changed());
  });
  io.poll();
  EXPECT_TRUE(seen.empty());
  signal.bump();
  io.poll();
  signal.bump();
  signal.bump();  // two bumps before the next wait: it ends at once with the latest
  io.poll();
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 3}));
}

// Many threads hammering one mutex and one notification: every increment is serialised and no
// handler is ever run twice or lost.
TEST(AsyncMutex, HoldsUnderManyThreads) {
  asio::io_context io;
  AsyncMutex mutex;
  Notify done;
  int counter = 0;
  int finished = 0;
  constexpr int tasks = 64, rounds = 200;
  for (int t = 0; t < tasks; ++t) {
    spawn(io, [&]() -> asio::awaitable<void> {
      for (int i = 0; i < rounds; ++i) {
        auto g = co_await mutex.lock();
        int v = counter;
        co_await asio::post(io, asio::use_awaitable);
        counter = v + 1;
      }
      auto g = co_await mutex.lock();
      if (++finished == tasks) done.notify_one();
    });
  }
  bool all_done = false;
  spawn(io, [&]() -> asio::awaitable<void> {
    co_await done.wait();
    all_done = true;
  });
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { io.run(); });
  threads.clear();
  EXPECT_TRUE(all_done);
  EXPECT_EQ(counter, tasks * rounds);
}

// Lock waits that give up at once, from tasks on strands of their own over several threads, race
// the releases: a wait is either granted or takes nothing, so no two tasks ever hold the lock
// and it is never left held.
TEST(AsyncMutex, CancelledWaitsRacingReleasesNeitherShareNorLoseTheLock) {
  asio::io_context io;
  AsyncMutex mutex;
  std::atomic<int> inside{0};
  std::atomic<bool> shared{false};
  std::atomic<int> ended{0};
  constexpr int tasks = 32, rounds = 200;
  for (int t = 0; t < tasks; ++t) {
    asio::co_spawn(
        asio::make_strand(io),
        [&]() -> asio::awaitable<void> {
          for (int i = 0; i < rounds; ++i) {
            asio::steady_timer expired(co_await asio::this_coro::executor, 0ms);
            auto r = co_await (mutex.lock() || expired.async_wait(asio::as_tuple(asio::use_awaitable)));
            if (r.index() != 0) continue;
            auto guard = std::get<0>(std::move(r));
            if (inside.fetch_add(1) != 0) shared = true;
            co_await asio::post(io, asio::use_awaitable);
            inside.fetch_sub(1);
          }
          ++ended;
        },
        asio::detached);
  }
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { io.run(); });
  threads.clear();
  EXPECT_EQ(ended, tasks);
  EXPECT_FALSE(shared);
  EXPECT_TRUE(mutex.try_lock().owns());
}

// A wake-up given from another thread while the timer keeps winning is always seen: the producer
// waits for each one to be answered with a woken pass before it gives the next.
TEST(Notify, NoWakeUpIsLostAcrossThreads) {
  asio::io_context io;
  Notify wake;
  std::atomic<int> woken{0};
  std::atomic<bool> stop{false};
  spawn(io, [&]() -> asio::awaitable<void> {
    while (!stop) {
      asio::steady_timer t(io, std::chrono::microseconds(1));
      if (co_await hub::sleep_or_wake(t, wake) == WaitOutcome::woken) ++woken;
    }
  });
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { io.run(); });
  constexpr int rounds = 500;
  int answered = 0;
  for (int i = 0; i < rounds; ++i) {
    const int before = woken;
    wake.notify_one();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (woken == before && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    if (woken == before) break;
    ++answered;
  }
  stop = true;
  wake.notify_one();
  threads.clear();
  EXPECT_EQ(answered, rounds);
}

// A context torn down with waits still parked drops them (and the frames they hold) cleanly.
TEST(Notify, ParkedWaitsAreDroppedWithTheContext) {
  auto wake = std::make_shared<Notify>();
  std::weak_ptr<Notify> weak = wake;
  {
    asio::io_context io;
    spawn(io, [w = wake]() -> asio::awaitable<void> { co_await w->wait(); });
    wake.reset();
    io.poll();
    EXPECT_FALSE(weak.expired());  // the parked frame holds it
  }
  EXPECT_TRUE(weak.expired());
}

// The holder is dropped with the context while a later waiter is being dropped too: releasing
// its guard grants nothing and leaves the mutex free.
TEST(AsyncMutex, HolderAndWaiterDroppedWithTheContext) {
  AsyncMutex mutex;
  Notify never;
  bool waiter_in = false;
  {
    asio::io_context io;
    spawn(io, [&]() -> asio::awaitable<void> {
      auto g = co_await mutex.lock();
      co_await never.wait();
    });
    spawn(io, [&]() -> asio::awaitable<void> {
      auto g = co_await mutex.lock();
      waiter_in = true;
    });
    io.poll();
    ASSERT_FALSE(mutex.try_lock().owns());
  }
  EXPECT_FALSE(waiter_in);
  EXPECT_TRUE(mutex.try_lock().owns());
}

}  // namespace
