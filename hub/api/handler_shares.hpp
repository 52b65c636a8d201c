#pragma once

// How many handlers the HTTP server runs at once, and for whom. A connection whose request is
// being handled is never closed to make room for others, so what peers can hold that way is
// bounded: per address (this machine's addresses together having a share of their own), in
// total, and for keyed calls also per member and for all members below co-owner together, so
// that slow keyed calls (a GPS search takes seconds) from a lesser role, from many addresses or
// from a program on this machine hold no more than their caller's share. The device callbacks
// (a sensor's flood report, a gateway's push) have shares of their own, per address and in all,
// which nothing else can take. A request beyond its share waits for a handler, in arrival order
// among those that fit, and its connection may meanwhile be closed to make room.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "hub/core/async_sync.hpp"

namespace hub {

// Whose shares a route's handlers count against.
enum class RouteShare {
  general,  // the server's own routes, pages and long polls
  keyed,    // the keyed endpoints: counted once the key tells whose call it is
  device,   // the device callbacks
};

struct HandlerLimits {
  std::size_t per_peer = 16;        // handlers at work for one address, keyed or not
  std::size_t this_machine = 64;    // for this machine's addresses together
  std::size_t total = 256;          // keyed and general together
  std::size_t per_member = 8;       // keyed calls of one member
  std::size_t lesser_roles = 96;    // keyed calls of members below co-owner, together
  std::size_t device_per_peer = 4;  // device callbacks from one address
  std::size_t device_total = 512;   // device callbacks in all
};

// Whom one handler works for.
struct HandlerShare {
  RouteShare route = RouteShare::general;
  std::string peer;  // the peer's key (every address of this machine is one)
  bool this_machine = false;
  std::string member;        // keyed: the caller's uid
  bool lesser_role = false;  // keyed: a role below co-owner
};

class HandlerShares {
 public:
  // A handler's place at work, given back when it is dropped.
  class Turn {
   public:
    Turn() = default;
    Turn(HandlerShares* shares, HandlerShare share) : shares_(shares), share_(std::move(share)) {}
    Turn(Turn&& o) noexcept : shares_(std::exchange(o.shares_, nullptr)), share_(std::move(o.share_)) {}
    Turn& operator=(Turn&& o) noexcept {
      if (this != &o) {
        release();
        shares_ = std::exchange(o.shares_, nullptr);
        share_ = std::move(o.share_);
      }
      return *this;
    }
    ~Turn() { release(); }
    void release() {
      if (shares_ != nullptr) std::exchange(shares_, nullptr)->give_back(share_);
    }
    bool held() const { return shares_ != nullptr; }

   private:
    HandlerShares* shares_ = nullptr;
    HandlerShare share_;
  };

  explicit HandlerShares(HandlerLimits limits = {}) : limits_(limits) {}

  // Waits until `share` leaves room for one more handler. Cancellable: a cancelled wait takes
  // nothing and throws operation_aborted.
  asio::awaitable<Turn> take(HandlerShare share);
  // The turn at once, or an empty one when `share` has no room now.
  Turn try_take(const HandlerShare& share);

  template <typename Token>
  auto async_take(const HandlerShare& share, Token&& token) {
    return detail::initiate_wait(
        std::forward<Token>(token), state_, [this, share](detail::QueuedWait w) { start(std::move(w), share); },
        [this](const detail::WaitChannel* id) { cancelled(id); });
  }

 private:
  struct Waiting {
    detail::QueuedWait wait;
    HandlerShare share;
  };

  bool fits(const HandlerShare& share) const;
  void count(const HandlerShare& share, int delta);
  void start(detail::QueuedWait wait, const HandlerShare& share);
  void cancelled(const detail::WaitChannel* id);
  void give_back(const HandlerShare& share);

  const HandlerLimits limits_;
  std::mutex state_;
  std::unordered_map<std::string, std::size_t> peers_, device_peers_, members_;
  std::size_t total_ = 0, lesser_ = 0, devices_ = 0;
  std::deque<Waiting> waiting_;
};

}  // namespace hub
