/*
 * Keeps a table of names and their addresses behind one mutex, filled by lookup callbacks that may
 * run on other threads. A caller of addresses() that finds a stale entry claims the single lookup
 * by setting `looking` under the lock, then releases the lock and runs start_lookup. The end of
 * the lookup stores its outcome, clears the flag and bumps the signal, on which waiting callers
 * read the table again. Feedback from answered() changes the order in which later callers get the
 * addresses.
 */
#include "hub/valves/gateway_names.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "hub/core/tcp_connect.hpp"
#include "hub/core/use_tuple.hpp"

namespace hub {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using Addresses = std::vector<asio::ip::address>;

namespace {

asio::ip::address unmapped(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

bool system_lookup(std::string name, std::function<void(Addresses, std::string)> done) {
  return look_up_in_background(
      std::move(name), 80,
      [done = std::move(done)](boost::system::error_code ec, const asio::ip::tcp::resolver::results_type& results) {
        Addresses found;
        if (!ec) {
          for (const auto& entry : results) {
            const auto address = unmapped(entry.endpoint().address());
            // A resolver may list one address several times, for instance once per socket type.
            // Repeats are dropped and the resolver's order is kept.
            if (std::find(found.begin(), found.end(), address) == found.end()) {
              found.push_back(address);
            }
          }
        }
        // The text is passed on success too, but start_lookup reads it only when the list is
        // empty. "no address" thus covers a lookup that succeeds and finds nothing.
        done(std::move(found), ec ? ec.message() : std::string("no address"));
      });
}

}  // namespace

GatewayNames::GatewayNames() : GatewayNames(system_lookup) {}

GatewayNames::GatewayNames(Lookup lookup, Clock clock)
    : lookup_(std::move(lookup)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      shared_(std::make_shared<Shared>()) {}

void GatewayNames::start_lookup(const std::string& name) {
  // The lookup's thread may end long after this object: it holds the shared part alone. A lookup
  // that answers at once (a test's) takes the lock itself, so it is not held here.
  const bool started = lookup_(name, [shared = shared_, clock = clock_, name](Addresses found, std::string error) {
    {
      std::lock_guard lock(shared->mutex);
      shared->looking = false;
      auto& entry = shared->entries[name];
      // Set for a failed lookup as well, so a name that does not resolve is not asked for again
      // until gateway_name_fresh_for has passed.
      entry.looked_at = clock();
      if (found.empty()) {
        entry.last_error = std::move(error);  // the addresses that answered before stay
      } else {
        entry.addresses = std::move(found);
        entry.last_error.clear();
      }
    }
    shared->changed.bump();
  });
  // A lookup that did not start has no callback to release the claim. Without this branch
  // `looking` would stay set and no name could be looked up again.
  if (!started) {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->looking = false;
      auto& entry = shared_->entries[name];
      entry.looked_at = clock_();
      entry.last_error = "no thread for the lookup";
    }
    shared_->changed.bump();
  }
}

asio::awaitable<std::pair<Addresses, std::string>> GatewayNames::addresses(
    std::string name, std::chrono::steady_clock::time_point deadline) {
  // Subscribed before the table is first read, so that a lookup ending between a read and the wait
  // below falls within the subscription.
  auto subscriber = shared_->changed.subscribe();
  // The deadline is the caller's, on the steady clock (timers run by it); staleness is by clock_.
  deadline = std::min(deadline, std::chrono::steady_clock::now() + gateway_name_first_wait);
  for (bool waited = false;;) {
    bool start = false;
    std::optional<std::pair<Addresses, std::string>> answer;
    {
      std::lock_guard lock(shared_->mutex);
      auto& entry = shared_->entries[name];
      // Exactly 60 seconds counts as stale: an entry looked up at 0 s is fresh at 59 s and due at
      // 60 s. A name seen for the first time has no looked_at and is due at once.
      const bool stale = !entry.looked_at || clock_() - *entry.looked_at >= gateway_name_fresh_for;
      if (stale && !shared_->looking) {
        // One lookup at a time, for every name.
        shared_->looking = true;
        ++shared_->started;
        start = true;
      }
      // Known addresses are the answer even when stale, so `start` and `answer` can both be set in
      // one round.
      if (!entry.addresses.empty()) {
        Addresses out;
        // Goes first even if the latest lookup no longer lists it. With {other, gateway} stored
        // and gateway answered, the result is {gateway, other}.
        if (entry.answered) out.push_back(*entry.answered);
        for (const auto& a : entry.addresses) {
          if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
        }
        answer.emplace(std::move(out), std::string());
      } else if (waited || (!shared_->looking && !start) || std::chrono::steady_clock::now() >= deadline) {
        // Nothing known, and no lookup to wait for (or no time left for it).
        std::string why = entry.last_error.empty() ? std::string("its lookup has not answered yet") : entry.last_error;
        answer.emplace(Addresses{}, fmt::format("could not look up {}: {}", name, why));
      }
    }
    // Comes before the return because the claim is already made: leaving without starting would
    // block later lookups.
    if (start) start_lookup(name);
    if (answer) co_return std::move(*answer);
    if (start) continue;  // it may have answered at once
    asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
    // The signal is shared by all names. A caller waiting for one name while another is being
    // looked up wakes when that ends, and can then claim the lookup for its own.
    co_await (subscriber.changed() || timer.async_wait(use_tuple));
    waited = std::chrono::steady_clock::now() >= deadline;
  }
}

void GatewayNames::answered(std::string_view name, const asio::ip::address& address) {
  // A name without an entry is ignored, so this adds nothing to the table.
  std::lock_guard lock(shared_->mutex);
  const auto it = shared_->entries.find(std::string(name));
  if (it != shared_->entries.end()) it->second.answered = unmapped(address);
}

bool GatewayNames::known_peer(std::string_view name, const asio::ip::address& peer) const {
  const auto caller = unmapped(peer);
  std::lock_guard lock(shared_->mutex);
  const auto it = shared_->entries.find(std::string(name));
  if (it == shared_->entries.end()) return false;
  const auto& entry = it->second;
  // An empty `answered` equals no address. The last address to take a command stays known even
  // after a later lookup leaves it out.
  return entry.answered == caller ||
         std::find(entry.addresses.begin(), entry.addresses.end(), caller) != entry.addresses.end();
}

std::uint64_t GatewayNames::lookups_started() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->started;
}

}  // namespace hub
