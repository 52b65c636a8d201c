#pragma once

// The open connections of one server under the admission rule: who holds them, what each is doing,
// its time limit and the large buffers it holds. Each session publishes its state and its current
// deadline; a timer set to the earliest deadline (never, while none is set) shuts down the sockets
// past theirs, which ends their pending read or write, and each session then closes its own
// socket. Setting a limit is one store, where a timer per connection would be re-armed on every
// read and write, and would race the session without a strand; only a deadline earlier than any
// the timer waits for wakes it to wait less. A new connection is admitted under the lock: by
// counts kept as connections come and go while no bound is met, and by the admission rule over the
// whole table when one is. A connection closed to make room is shut down the same way and counted
// no more.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "common/connection_admission.hpp"

namespace common {

using ConnectionClock = std::chrono::steady_clock;

class ConnectionTable {
 public:
  struct Entry {
    Entry(int socket_fd, Peer who, ConnectionClock::time_point accepted)
        : fd(socket_fd), peer(std::move(who)), since(accepted.time_since_epoch().count()) {}
    const int fd;
    const Peer peer;
    std::atomic<ConnectionClock::rep> deadline{0};  // 0: none
    std::atomic<ConnectionClock::rep> since;        // when it entered its state
    std::atomic<ConnectionState> state{ConnectionState::fresh};
    ConnectionTable* table = nullptr;  // once admitted
    // Kept under the table's lock:
    bool closing = false;      // shut down to make room
    std::size_t index = 0;     // place in the list
    std::size_t buffered = 0;  // bytes of large buffers counted against the table's budget
  };

  struct Verdict {
    Admission admission;
    // Of the connection closed to make room, if any.
    std::string evicted_peer;
    ConnectionState evicted_state = ConnectionState::fresh;
  };

  // The verdict on `entry`, just accepted. Admitted, it is watched from now on; the connection
  // closed to make room for it, if any, is shut down first.
  Verdict admit(Entry& entry, const AdmissionLimits& limits, ConnectionClock::time_point now);
  // Before the socket closes: neither the deadlines nor an admission touch a descriptor that may
  // be reused. Gives back the buffers it held.
  void unwatch(Entry& entry);

  // Counts `bytes` more of `entry`'s buffers against `budget`, the bytes all connections together
  // may hold. When they would not fit, answers that are waiting for their peers to read them are
  // closed to make room, those of the peer holding most first and then the one waiting longest;
  // false, with nothing closed and nothing counted, when even that would not make room.
  bool take_buffer(Entry& entry, std::size_t bytes, std::size_t budget, ConnectionClock::time_point now);
  // Gives back every buffer `entry` holds.
  void give_buffers(Entry& entry);
  // The bytes counted against the budget. A test hook: it shows a test what the budget holds.
  std::size_t buffered();

  // One look of the deadline keeper: the sweep, and when to look next (none: only once a
  // deadline is set); stop, once the table is no longer needed.
  struct Look {
    bool stop = false;
    std::optional<ConnectionClock::time_point> next;
  };
  Look look(ConnectionClock::time_point now);
  // When the deadline keeper looks next; none while it waits for a deadline to be set.
  // A test hook: it shows a test when the keeper means to wake.
  std::optional<ConnectionClock::time_point> next_look() const;
  void stop_serving();
  // The deadlines are kept while the server accepts or any of its connections is open.
  bool needed();

  // A session set `deadline`: the keeper is woken when it would look later.
  void deadline_set(ConnectionClock::rep deadline) {
    if (deadline < planned_.load()) poke();
  }
  // How the keeper is woken from any thread; none once it has ended.
  void set_waker(std::function<void()> waker);

 private:
  // Shuts down the connections past their deadlines; the earliest deadline still to come.
  std::optional<ConnectionClock::time_point> sweep(ConnectionClock::time_point now);
  void count(const Entry& e, int delta);
  void close_to_make_room(Entry& victim);
  void poke();

  std::mutex mutex_;
  std::vector<Entry*> entries_;
  // What each peer and each block holds, of the entries not closing.
  std::unordered_map<std::string, std::size_t> peers_, blocks_;
  std::size_t open_ = 0, outside_ = 0;
  std::size_t buffered_ = 0;
  // The table the rule is given, and whose entry each row is: room kept from one bound to the next.
  std::vector<OpenConnection> view_;
  std::vector<Entry*> viewed_;
  bool serving_ = true;
  // The keeper's next look (ConnectionClock ticks; the largest value: none), and whether it has
  // been asked to look again sooner.
  std::atomic<ConnectionClock::rep> planned_{std::numeric_limits<ConnectionClock::rep>::max()};
  std::atomic<bool> poked_{false};
  std::function<void()> waker_;
};

inline void expires_at(ConnectionTable::Entry& entry, ConnectionClock::time_point at) {
  const auto deadline = at.time_since_epoch().count();
  entry.deadline.store(deadline);
  if (entry.table != nullptr) entry.table->deadline_set(deadline);
}

inline void expires_after(ConnectionTable::Entry& entry, ConnectionClock::duration limit,
                          ConnectionClock::time_point now = ConnectionClock::now()) {
  expires_at(entry, now + limit);
}

inline void expires_never(ConnectionTable::Entry& entry) {
  entry.deadline.store(0, std::memory_order_relaxed);
}

inline void enter(ConnectionTable::Entry& entry, ConnectionState state,
                  ConnectionClock::time_point now = ConnectionClock::now()) {
  entry.since.store(now.time_since_epoch().count(), std::memory_order_relaxed);
  entry.state.store(state, std::memory_order_relaxed);
}

// Keeps the table's deadlines, on a strand of `executor`, while it is needed: it sleeps until the
// earliest one (coarsened to a tenth of a second, so that many connections cost few wake-ups) and
// not at all while none is set.
void keep_deadlines(std::shared_ptr<ConnectionTable> table, const boost::asio::any_io_executor& executor);

// The most connections that the process's open-file limit leaves room for beside `reserved` other
// descriptors, and at most `wanted`: a server that accepted more would fail to accept at all.
std::size_t connections_within_file_limit(std::size_t wanted, std::size_t reserved);

}  // namespace common
