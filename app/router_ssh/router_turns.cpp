/*
 * Lets one command at a time hold an address. wait_for() claims a free address or queues a waiter
 * with a timer; a dropped Turn calls pass(), which hands the address to the front waiter or frees
 * it, and a timer that runs out calls give_up(). Whichever of the two takes the waiter off the
 * list under the mutex decides its answer, so it gets just one. Answers are posted to the waiter's
 * executor, so no command runs with the lock held.
 */
#include "app/router_ssh/router_turns.hpp"

#include <utility>

#include <optional>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace app::router_ssh {

namespace asio = boost::asio;

RouterTurns::Turn::Turn(std::shared_ptr<RouterTurns> turns, std::string address)
    : turns_(std::move(turns)), address_(std::move(address)) {}

// Moving empties the source's turns_, so its destructor passes nothing and the address is given
// back once.
RouterTurns::Turn::Turn(Turn&& other) noexcept = default;

RouterTurns::Turn& RouterTurns::Turn::operator=(Turn&& other) noexcept {
  if (this != &other) {
    // The turn held until now ends here; overwriting it without this would leave its address held
    // for good.
    if (turns_) turns_->pass(address_);
    turns_ = std::move(other.turns_);
    address_ = std::move(other.address_);
  }
  return *this;
}

RouterTurns::Turn::~Turn() {
  if (turns_) turns_->pass(address_);
}

asio::awaitable<bool> RouterTurns::wait_for(std::shared_ptr<RouterTurns> turns, std::string address,
                                            std::chrono::milliseconds limit) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(bool)>(
      [](auto handler, std::shared_ptr<RouterTurns> turns, std::string address, std::chrono::milliseconds limit) {
        const asio::any_io_executor executor(asio::get_associated_executor(handler));
        std::unique_lock lock(turns->mutex_);
        // Looks up and claims in one step: an inserted entry, even with an empty queue, marks the
        // address as held.
        auto [entry, free] = turns->held_.try_emplace(address);
        if (free) {
          lock.unlock();
          // Posted like any other answer, with no timer; the limit is not looked at, so 0 still
          // gets a free address.
          resume(Waiter{0, executor, asio::any_completion_handler<void(bool)>(std::move(handler)), nullptr}, true);
          return;
        }
        const std::uint64_t id = ++turns->next_id_;
        auto timer = std::make_shared<asio::steady_timer>(executor, limit);
        // Waited on with the lock held: the waiter's limit passes, and its turn (which cancels
        // the wait) comes, only once it is queued.
        timer->async_wait([turns, address, id](boost::system::error_code) { turns->give_up(address, id); });
        entry->second.waiting.push_back(
            Waiter{id, executor, asio::any_completion_handler<void(bool)>(std::move(handler)), std::move(timer)});
      },
      asio::use_awaitable, std::move(turns), std::move(address), limit);
}

asio::awaitable<std::optional<RouterTurns::Turn>> RouterTurns::take(std::string address,
                                                                    std::chrono::milliseconds limit) {
  // Keeps the object alive while the coroutine is suspended; it must be owned by a shared_ptr, or
  // this throws.
  auto self = shared_from_this();
  const bool given = co_await wait_for(self, address, limit);
  if (!given) co_return std::nullopt;
  co_return Turn(std::move(self), std::move(address));
}

void RouterTurns::pass(const std::string& address) {
  // Constructed, never assigned: Boost 1.81's move assignment of a completion handler is broken.
  std::optional<Waiter> next;
  {
    std::lock_guard lock(mutex_);
    auto entry = held_.find(address);
    if (entry == held_.end()) return;
    if (entry->second.waiting.empty()) {
      // Without an entry, the next wait_for() finds the address free.
      held_.erase(entry);
      return;
    }
    // The entry stays in the map, so a newcomer queues up. With B and C waiting, B leaves the list
    // and C becomes the front.
    next.emplace(std::move(entry->second.waiting.front()));
    entry->second.waiting.pop_front();
  }
  // The next command holds the address from here on.
  resume(std::move(*next), true);
}

void RouterTurns::give_up(const std::string& address, std::uint64_t id) {
  std::optional<Waiter> leaving;
  {
    std::lock_guard lock(mutex_);
    auto entry = held_.find(address);
    if (entry == held_.end()) return;
    auto& waiting = entry->second.waiting;
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
      // Ids are not reused, so a late timer cannot remove a newer waiter at the same address.
      if (it->id != id) continue;
      leaving.emplace(std::move(*it));
      waiting.erase(it);
      break;
    }
  }
  // Not found: it was let in, and its turn's resumption cancelled the limit.
  if (leaving) resume(std::move(*leaving), false);
}

void RouterTurns::resume(Waiter waiter, bool given) {
  asio::post(waiter.executor, [handler = std::move(waiter.handler), limit = std::move(waiter.limit), given]() mutable {
    // Ends the pending wait, which would otherwise keep the io busy until the limit. Done here
    // because a timer must not be used from two threads at once.
    if (limit) limit->cancel();
    std::move(handler)(given);
  });
}

std::shared_ptr<RouterTurns> app_router_turns() {
  // Turns exclude each other only within one RouterTurns, so callers must share this instance.
  static const auto turns = std::make_shared<RouterTurns>();
  return turns;
}

}  // namespace app::router_ssh
