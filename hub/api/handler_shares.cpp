/*
 * Keeps the counts of handlers at work and the queue of those waiting, under one mutex. A share is
 * tested by fits and, once granted, counted up; the Turn handed out carries the same share back to
 * give_back, which counts it down and serves the queue. Each path that grants must therefore count
 * exactly once.
 */
#include "hub/api/handler_shares.hpp"

#include <algorithm>

#include <boost/system/system_error.hpp>

#include "hub/core/use_tuple.hpp"

namespace hub {

namespace {

std::size_t count_of(const std::unordered_map<std::string, std::size_t>& counts, const std::string& key) {
  const auto found = counts.find(key);
  return found == counts.end() ? 0 : found->second;
}

void step(std::unordered_map<std::string, std::size_t>& counts, const std::string& key, int delta) {
  if (delta > 0) {
    ++counts[key];
  } else if (const auto found = counts.find(key); found != counts.end() && --found->second == 0) {
    counts.erase(found);
  }
}

void step(std::size_t& n, int delta) {
  n = delta > 0 ? n + 1 : n - 1;
}

}  // namespace

bool HandlerShares::fits(const HandlerShare& share) const {
  if (share.route == RouteShare::device) {
    return devices_ < limits_.device_total && count_of(device_peers_, share.peer) < limits_.device_per_peer;
  }
  const auto per_peer = share.this_machine ? limits_.this_machine : limits_.per_peer;
  if (total_ >= limits_.total || count_of(peers_, share.peer) >= per_peer) return false;
  if (share.route != RouteShare::keyed) return true;
  return count_of(members_, share.member) < limits_.per_member &&
         (!share.lesser_role || lesser_ < limits_.lesser_roles);
}

// Touches the same counters that fits tests for the route; the two must change together.
void HandlerShares::count(const HandlerShare& share, int delta) {
  if (share.route == RouteShare::device) {
    step(devices_, delta);
    step(device_peers_, share.peer, delta);
    return;
  }
  step(total_, delta);
  step(peers_, share.peer, delta);
  if (share.route != RouteShare::keyed) return;
  step(members_, share.member, delta);
  if (share.lesser_role) step(lesser_, delta);
}

asio::awaitable<HandlerShares::Turn> HandlerShares::take(HandlerShare share) {
  auto [ec] = co_await async_take(share, use_tuple);
  if (ec) throw boost::system::system_error(ec);
  // The place was already counted when the wait was granted, so the Turn is only wrapped around it
  // here.
  co_return Turn(this, std::move(share));
}

HandlerShares::Turn HandlerShares::try_take(const HandlerShare& share) {
  const std::lock_guard lock(state_);
  if (!fits(share)) return {};
  count(share, +1);
  return Turn(this, share);
}

void HandlerShares::start(detail::QueuedWait wait, const HandlerShare& share) {
  // Whenever a turn is given back every waiting share that fits is served, so one that fits now
  // jumps no queue of its own share; one that does not fit holds back no other share.
  if (fits(share)) {
    // Counted only when grant() reports true: a count without a Turn behind it would never be
    // given back.
    if (wait.grant()) count(share, +1);
    return;
  }
  waiting_.push_back({std::move(wait), share});
}

void HandlerShares::cancelled(const detail::WaitChannel* id) {
  const std::lock_guard lock(state_);
  const auto it = std::find_if(waiting_.begin(), waiting_.end(), [id](const Waiting& w) { return w.wait.id == id; });
  if (it != waiting_.end()) waiting_.erase(it);
}

void HandlerShares::give_back(const HandlerShare& share) {
  const std::lock_guard lock(state_);
  count(share, -1);
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (!fits(it->share)) {
      ++it;
      continue;
    }
    // Counted before the next share is tested: with one free place and two waiting for it, the
    // first takes it and the second stays queued.
    if (it->wait.grant()) count(it->share, +1);
    it = waiting_.erase(it);
  }
}

}  // namespace hub
