#include "hub/core/stop_signal.hpp"

#include <functional>
#include <mutex>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace hub {
namespace asio = boost::asio;

namespace detail {

struct StopState {
  std::mutex mutex;
  bool signalled = false;
  // Set while a wait is in progress: wakes it from whatever thread signals. Cleared under the
  // mutex before the wait ends, so the sender never touches a channel that is gone.
  std::function<void()> wake;

  void signal() {
    std::lock_guard lock(mutex);
    if (signalled) return;
    signalled = true;
    if (wake) wake();
  }
};

}  // namespace detail

std::pair<StopSender, StopReceiver> make_stop_signal() {
  auto state = std::make_shared<detail::StopState>();
  return {StopSender(state), StopReceiver(state)};
}

StopSender& StopSender::operator=(StopSender&& other) noexcept {
  if (this != &other) {
    if (state_) state_->signal();
    state_ = std::move(other.state_);
  }
  return *this;
}

StopSender::~StopSender() {
  if (state_) state_->signal();
}

void StopSender::fire() && {
  if (auto state = std::move(state_)) state->signal();
}

bool StopReceiver::signalled() const {
  std::lock_guard lock(state_->mutex);
  return state_->signalled;
}

asio::awaitable<void> StopReceiver::wait() {
  // A thread-safe channel of one slot: the sender may put its message in from any thread, before
  // or during the wait, and losing a race cancels the receive the ordinary way.
  asio::experimental::concurrent_channel<void(boost::system::error_code)> channel(co_await asio::this_coro::executor,
                                                                                  1);
  {
    std::lock_guard lock(state_->mutex);
    if (state_->signalled) co_return;
    state_->wake = [&channel] { channel.try_send(boost::system::error_code{}); };
  }
  struct ClearWake {
    detail::StopState& state;
    ~ClearWake() {
      std::lock_guard lock(state.mutex);
      state.wake = nullptr;
    }
  } clear{*state_};
  co_await channel.async_receive(asio::as_tuple(asio::use_awaitable));
}

}  // namespace hub
