#include "common/connection_table.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <span>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace common {

ConnectionTable::Verdict ConnectionTable::admit(Entry& entry, const AdmissionLimits& limits,
                                                ConnectionClock::time_point now) {
  const std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (Entry* e : entries_) {
    if (e->closing) continue;
    if (n == view_.size()) {
      view_.emplace_back();
      viewed_.emplace_back();
    }
    auto& v = view_[n];
    v.peer.assign(e->peer);
    v.place = e->place;
    v.state = e->state.load(std::memory_order_relaxed);
    const auto in_state = now.time_since_epoch().count() - e->since.load(std::memory_order_relaxed);
    v.idle = std::chrono::duration_cast<std::chrono::milliseconds>(
        ConnectionClock::duration(std::max<ConnectionClock::rep>(in_state, 0)));
    viewed_[n++] = e;
  }
  Verdict verdict;
  verdict.admission = admit_connection(std::span(view_.data(), n), entry.peer, entry.place, limits);
  if (!verdict.admission.admit) return verdict;
  if (verdict.admission.evict) {
    // A request whose head completes just now is lost with it, as with any connection cut.
    Entry* victim = viewed_[*verdict.admission.evict];
    victim->closing = true;
    ::shutdown(victim->fd, SHUT_RDWR);
    victim->deadline.store(0, std::memory_order_relaxed);
    verdict.evicted_peer = victim->peer;
    verdict.evicted_state = view_[*verdict.admission.evict].state;
  }
  entry.index = entries_.size();
  entries_.push_back(&entry);
  return verdict;
}

void ConnectionTable::unwatch(Entry& entry) {
  const std::lock_guard lock(mutex_);
  Entry* last = entries_.back();
  entries_[entry.index] = last;
  last->index = entry.index;
  entries_.pop_back();
}

void ConnectionTable::sweep(ConnectionClock::time_point now) {
  const std::lock_guard lock(mutex_);
  for (Entry* entry : entries_) {
    const auto deadline = entry->deadline.load(std::memory_order_relaxed);
    if (deadline != 0 && deadline <= now.time_since_epoch().count()) {
      ::shutdown(entry->fd, SHUT_RDWR);
      entry->deadline.store(0, std::memory_order_relaxed);
    }
  }
}

void ConnectionTable::stop_serving() {
  const std::lock_guard lock(mutex_);
  serving_ = false;
}

bool ConnectionTable::needed() {
  const std::lock_guard lock(mutex_);
  return serving_ || !entries_.empty();
}

boost::asio::awaitable<void> sweep_deadlines(std::shared_ptr<ConnectionTable> table) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  while (table->needed()) {
    timer.expires_after(std::chrono::seconds(1));
    co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    table->sweep(ConnectionClock::now());
  }
}

}  // namespace common
