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

RouterTurns::Turn::Turn(Turn&& other) noexcept = default;

RouterTurns::Turn& RouterTurns::Turn::operator=(Turn&& other) noexcept {
  if (this != &other) {
    if (turns_) turns_->pass(address_);
    turns_ = std::move(other.turns_);
    address_ = std::move(other.address_);
  }
  return *this;
}

RouterTurns::Turn::~Turn() {
  if (turns_) turns_->pass(address_);
}

asio::awaitable<void> RouterTurns::wait_for(std::shared_ptr<RouterTurns> turns, std::string address) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [](auto handler, std::shared_ptr<RouterTurns> turns, std::string address) {
        Waiter waiter{asio::any_io_executor(asio::get_associated_executor(handler)),
                      asio::any_completion_handler<void()>(std::move(handler))};
        std::unique_lock lock(turns->mutex_);
        auto [entry, free] = turns->held_.try_emplace(std::move(address));
        if (!free) {
          entry->second.waiting.push_back(std::move(waiter));
          return;
        }
        lock.unlock();
        resume(std::move(waiter));
      },
      asio::use_awaitable, std::move(turns), std::move(address));
}

asio::awaitable<RouterTurns::Turn> RouterTurns::take(std::string address) {
  auto self = shared_from_this();
  co_await wait_for(self, address);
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
      held_.erase(entry);
      return;
    }
    next.emplace(std::move(entry->second.waiting.front()));
    entry->second.waiting.pop_front();
  }
  // The next command holds the address from here on.
  resume(std::move(*next));
}

void RouterTurns::resume(Waiter waiter) {
  asio::post(waiter.executor, [handler = std::move(waiter.handler)]() mutable { std::move(handler)(); });
}

std::shared_ptr<RouterTurns> app_router_turns() {
  static const auto turns = std::make_shared<RouterTurns>();
  return turns;
}

}  // namespace app::router_ssh
