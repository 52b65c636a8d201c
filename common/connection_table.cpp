/*
 * Tracks a server's open connections, admits new ones and cuts those that overrun a deadline or
 * must give way. The list and its counts change under one mutex, while sessions publish deadlines,
 * states and start times as atomics without taking it. A cut is a shutdown that leaves the entry
 * listed until unwatch removes it. keep_deadlines starts a coroutine that alternates look with a
 * timer wait; poke cuts that wait short, and the coroutine ends after stop_serving once the list
 * is empty.
 */
#include "common/connection_table.hpp"

#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <span>
#include <tuple>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace common {

namespace {

constexpr auto never = std::numeric_limits<ConnectionClock::rep>::max();

// Deadlines are kept to within this much: the keeper looks at most this often, however many
// connections there are.
constexpr auto deadline_grain = std::chrono::milliseconds(100);

// Rounds up to the grain, so that the keeper does not wake before the deadline and find nothing
// due: 1,230 ms becomes 1,300 ms, and 1,300 ms stays as it is.
ConnectionClock::time_point coarsened(ConnectionClock::time_point t) {
  const auto grain = std::chrono::duration_cast<ConnectionClock::duration>(deadline_grain).count();
  const auto ticks = t.time_since_epoch().count();
  const auto up = ticks % grain == 0 ? ticks : (ticks / grain + 1) * grain;
  return ConnectionClock::time_point(ConnectionClock::duration(up));
}

}  // namespace

// Only the sign of `delta` matters: it moves each count by one. The caller holds the mutex, and an
// entry is taken out once, either when it is closed to make room or in unwatch.
void ConnectionTable::count(const Entry& e, int delta) {
  const auto step = [delta](std::size_t& n) { n = delta > 0 ? n + 1 : n - 1; };
  step(open_);
  if (e.peer.place == PeerPlace::outside) step(outside_);
  for (auto* counts : {&peers_, &blocks_}) {
    const std::string& key = counts == &peers_ ? e.peer.key : e.peer.block;
    if (delta > 0) {
      ++(*counts)[key];
    } else if (const auto found = counts->find(key); found != counts->end() && --found->second == 0) {
      // Dropping a key at zero keeps the maps from growing with every peer ever seen.
      counts->erase(found);
    }
  }
}

// Needs the mutex held and a victim not yet closing. The flag tells unwatch and give_buffers that
// the counts and bytes have already been taken off, so they are not subtracted twice.
void ConnectionTable::close_to_make_room(Entry& victim) {
  victim.closing = true;
  count(victim, -1);
  buffered_ -= victim.buffered;
  ::shutdown(victim.fd, SHUT_RDWR);
  victim.deadline.store(0, std::memory_order_relaxed);
}

// While no bound is met, the counts alone decide and the list is not walked. A refused entry is
// left unlisted with its table pointer unset, so it must not be passed to unwatch.
ConnectionTable::Verdict ConnectionTable::admit(Entry& entry, const AdmissionLimits& limits,
                                                ConnectionClock::time_point now) {
  const std::lock_guard lock(mutex_);
  Verdict verdict;
  Holdings held{open_, outside_, 0, 0};
  // Looked up with find, so that a refused peer leaves no zero count behind.
  if (const auto p = peers_.find(entry.peer.key); p != peers_.end()) held.peer = p->second;
  if (const auto b = blocks_.find(entry.peer.block); b != blocks_.end()) held.block = b->second;
  if (bound_met(held, entry.peer, limits) != AdmissionBound::none) {
    std::size_t n = 0;
    for (Entry* e : entries_) {
      if (e->closing) continue;
      // The two vectors grow together and are not shrunk, so rows past `n` may be left from an
      // earlier call; only the first `n` go to the rule.
      if (n == view_.size()) {
        view_.emplace_back();
        viewed_.emplace_back();
      }
      auto& v = view_[n];
      v.peer = e->peer;
      v.state = e->state.load(std::memory_order_relaxed);
      const auto in_state = now.time_since_epoch().count() - e->since.load(std::memory_order_relaxed);
      // A session may have entered its state after `now` was read; the clamp keeps that from
      // giving a negative idle time.
      v.idle = ConnectionClock::duration(std::max<ConnectionClock::rep>(in_state, 0));
      viewed_[n++] = e;
    }
    verdict.admission = admit_connection(std::span(view_.data(), n), entry.peer, limits);
    if (!verdict.admission.admit) return verdict;
    if (verdict.admission.evict) {
      // A request whose head completes just now is lost with it, as with any connection cut.
      Entry* victim = viewed_[*verdict.admission.evict];
      close_to_make_room(*victim);
      verdict.evicted_peer = victim->peer.key;
      verdict.evicted_state = view_[*verdict.admission.evict].state;
    }
  }
  // The list keeps a bare pointer, so the entry must stay at its address until unwatch.
  entry.index = entries_.size();
  entry.table = this;
  entries_.push_back(&entry);
  count(entry, +1);
  return verdict;
}

// Removes in constant time by moving the last entry into the gap: taking A out of A, B, C leaves
// C, B, with C's index now 0. If the entry is itself the last, it is assigned to itself and
// popped.
void ConnectionTable::unwatch(Entry& entry) {
  // Decided under the lock but acted on after it, because poke takes the same mutex.
  bool last = false;
  {
    const std::lock_guard lock(mutex_);
    if (!entry.closing) {
      count(entry, -1);
      buffered_ -= entry.buffered;
    }
    entry.buffered = 0;
    Entry* moved = entries_.back();
    entries_[entry.index] = moved;
    moved->index = entry.index;
    entries_.pop_back();
    last = !serving_ && entries_.empty();
  }
  // The keeper ends once nothing is left to keep.
  if (last) poke();
}

// With 90 of 100 bytes held, 70 of them unread answers, a request for 30 passes the check, as 90 -
// 70 + 30 is 50. Closing one answer of 20 then suffices: 70 + 30 is 100.
bool ConnectionTable::take_buffer(Entry& entry, std::size_t bytes, std::size_t budget,
                                  ConnectionClock::time_point now) {
  const std::lock_guard lock(mutex_);
  // Its bytes have left the total, so counting more for it would never be undone.
  if (entry.closing) return false;
  if (buffered_ + bytes > budget) {
    // The answers left unread, and what each peer holds of them.
    std::unordered_map<std::string_view, std::size_t> held;
    std::vector<Entry*> unread;
    for (Entry* e : entries_) {
      if (e == &entry || e->closing || e->buffered == 0) continue;
      if (e->state.load(std::memory_order_relaxed) != ConnectionState::sending) continue;
      held[e->peer.key] += e->buffered;
      unread.push_back(e);
    }
    std::size_t freeable = 0;
    for (const Entry* e : unread) freeable += e->buffered;
    // Checked before anything is closed, so a refusal costs no connection. The subtraction cannot
    // wrap, since the total includes every unread answer gathered here.
    if (buffered_ - freeable + bytes > budget) return false;
    const auto order = [&](const Entry* e) {
      return std::make_tuple(held.at(e->peer.key), now.time_since_epoch().count() - e->since.load());
    };
    std::sort(unread.begin(), unread.end(), [&](const Entry* a, const Entry* b) { return order(a) > order(b); });
    for (Entry* e : unread) {
      if (buffered_ + bytes <= budget) break;
      close_to_make_room(*e);
    }
  }
  buffered_ += bytes;
  entry.buffered += bytes;
  return true;
}

// Zeroing the entry's share makes a second call, or a later unwatch, subtract nothing.
void ConnectionTable::give_buffers(Entry& entry) {
  const std::lock_guard lock(mutex_);
  if (!entry.closing) buffered_ -= entry.buffered;
  entry.buffered = 0;
}

std::size_t ConnectionTable::buffered() {
  const std::lock_guard lock(mutex_);
  return buffered_;
}

std::optional<ConnectionClock::time_point> ConnectionTable::sweep(ConnectionClock::time_point now) {
  const std::lock_guard lock(mutex_);
  const auto at = now.time_since_epoch().count();
  auto next = never;
  for (Entry* entry : entries_) {
    const auto deadline = entry->deadline.load();
    if (deadline == 0) continue;
    if (deadline <= at) {
      ::shutdown(entry->fd, SHUT_RDWR);
      // Cleared so that the next sweep passes it over unless its session sets a new deadline.
      entry->deadline.store(0, std::memory_order_relaxed);
    } else {
      next = std::min(next, deadline);
    }
  }
  if (next == never) return std::nullopt;
  return ConnectionClock::time_point(ConnectionClock::duration(next));
}

ConnectionTable::Look ConnectionTable::look(ConnectionClock::time_point now) {
  // While it looks, every deadline set counts as sooner than its next look: one set after it
  // looked at that connection then pokes it, and it looks again.
  planned_.store(never);
  // Reset before the sweep; resetting it afterwards could wipe out the mark of a poke made
  // meanwhile.
  poked_.store(false);
  const auto next = sweep(now);
  if (!needed()) return {true, std::nullopt};
  if (!next) return {};
  const auto wake = coarsened(*next);
  planned_.store(wake.time_since_epoch().count());
  return {false, wake};
}

std::optional<ConnectionClock::time_point> ConnectionTable::next_look() const {
  const auto planned = planned_.load();
  if (planned == never) return std::nullopt;
  return ConnectionClock::time_point(ConnectionClock::duration(planned));
}

void ConnectionTable::stop_serving() {
  {
    const std::lock_guard lock(mutex_);
    serving_ = false;
  }
  poke();
}

bool ConnectionTable::needed() {
  const std::lock_guard lock(mutex_);
  return serving_ || !entries_.empty();
}

// Must be called without the mutex. The flag stays set until the next look, and the waker runs
// under the lock, so it must not call back into the table.
void ConnectionTable::poke() {
  // One poke at a time is enough: the keeper looks at everything when it wakes.
  if (poked_.exchange(true)) return;
  const std::lock_guard lock(mutex_);
  if (waker_) waker_();
}

void ConnectionTable::set_waker(std::function<void()> waker) {
  const std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

namespace {

boost::asio::awaitable<void> deadline_keeper(std::shared_ptr<ConnectionTable> table,
                                             std::shared_ptr<boost::asio::steady_timer> timer) {
  for (;;) {
    const auto look = table->look(ConnectionClock::now());
    if (look.stop) break;
    // With no deadline the timer is set to the end of time, and only a cancel ends the wait.
    timer->expires_at(look.next.value_or(ConnectionClock::time_point::max()));
    // as_tuple returns a cancel as a value instead of throwing, so expiry and poke both lead to
    // another look.
    co_await timer->async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  }
  table->set_waker(nullptr);
}

}  // namespace

void keep_deadlines(std::shared_ptr<ConnectionTable> table, const boost::asio::any_io_executor& executor) {
  const auto strand = boost::asio::make_strand(executor);
  auto timer = std::make_shared<boost::asio::steady_timer>(strand);
  // A poke cancels the wait on the keeper's strand, so never while it looks, only once it waits.
  table->set_waker([strand, weak = std::weak_ptr(timer)] {
    boost::asio::post(strand, [weak] {
      if (const auto t = weak.lock()) t->cancel();
    });
  });
  // The coroutine owns the timer and the waker only a weak pointer, so a poke posted after the
  // keeper has ended finds nothing to cancel.
  boost::asio::co_spawn(strand, deadline_keeper(table, std::move(timer)), boost::asio::detached);
}

// With a limit of 1,024 and 100 reserved, a wish for 5,000 gives 924; a limit of 50 gives 1. If
// the limit is unknown or infinite, `wanted` is returned unchanged.
std::size_t connections_within_file_limit(std::size_t wanted, std::size_t reserved) {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return wanted;
  const auto room = files.rlim_cur > reserved ? static_cast<std::size_t>(files.rlim_cur - reserved) : 1;
  return std::max<std::size_t>(1, std::min(wanted, room));
}

}  // namespace common
