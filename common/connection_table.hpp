#pragma once

// The open connections of one server under the admission rule: who holds them, what each is doing
// and its time limit. Each session publishes its state and its current deadline; one sweep a
// second shuts down the sockets past theirs, which ends their pending read or write, and each
// session then closes its own socket. Setting a limit is one store, where a timer per connection
// would be re-armed on every read and write, and would race the session without a strand. A new
// connection is admitted under the lock, by the admission rule over the table as it stands, and a
// connection closed to make room is shut down the same way and counted no more.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "common/connection_admission.hpp"

namespace common {

using ConnectionClock = std::chrono::steady_clock;

class ConnectionTable {
 public:
  struct Entry {
    Entry(int socket_fd, std::string peer_text, PeerPlace where, ConnectionClock::time_point accepted)
        : fd(socket_fd), peer(std::move(peer_text)), place(where), since(accepted.time_since_epoch().count()) {}
    const int fd;
    const std::string peer;
    const PeerPlace place;
    std::atomic<ConnectionClock::rep> deadline{0};  // 0: none
    std::atomic<ConnectionClock::rep> since;        // when it entered its state
    std::atomic<ConnectionState> state{ConnectionState::fresh};
    bool closing = false;   // shut down to make room; kept under the lock
    std::size_t index = 0;  // place in the list, kept under the lock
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
  // Before the socket closes: neither the sweep nor an admission touches a descriptor that may be
  // reused.
  void unwatch(Entry& entry);
  void sweep(ConnectionClock::time_point now);
  void stop_serving();
  // The sweep is needed while the server accepts or any of its connections is open.
  bool needed();

 private:
  std::mutex mutex_;
  std::vector<Entry*> entries_;
  // The table the rule is given, and whose entry each row is: room kept from one accept to the next.
  std::vector<OpenConnection> view_;
  std::vector<Entry*> viewed_;
  bool serving_ = true;
};

inline void expires_after(ConnectionTable::Entry& entry, ConnectionClock::duration limit,
                          ConnectionClock::time_point now = ConnectionClock::now()) {
  entry.deadline.store((now + limit).time_since_epoch().count(), std::memory_order_relaxed);
}

inline void expires_never(ConnectionTable::Entry& entry) {
  entry.deadline.store(0, std::memory_order_relaxed);
}

inline void enter(ConnectionTable::Entry& entry, ConnectionState state,
                  ConnectionClock::time_point now = ConnectionClock::now()) {
  entry.since.store(now.time_since_epoch().count(), std::memory_order_relaxed);
  entry.state.store(state, std::memory_order_relaxed);
}

// Sweeps the table once a second while it is needed.
boost::asio::awaitable<void> sweep_deadlines(std::shared_ptr<ConnectionTable> table);

}  // namespace common
