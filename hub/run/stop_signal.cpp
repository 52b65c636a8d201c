#include "hub/run/stop_signal.hpp"

#include <functional>
#include <memory>
#include <mutex>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "hub/core/use_tuple.hpp"

namespace hub {
namespace asio = boost::asio;

namespace detail {

struct StopState {
  std::mutex mutex;
  bool signalled = false;
  // Set while a wait is in progress: wakes it from whatever thread signals. Cleared under the
  // mutex before the wait's frame goes, so the sender never posts to a run time that is gone.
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
  using Channel = asio::experimental::concurrent_channel<void(boost::system::error_code)>;
  // A channel of one slot keeps a message sent before the receive starts, and losing a race
  // cancels the receive the ordinary way.
  const auto executor = co_await asio::this_coro::executor;
  const auto channel = std::make_shared<Channel>(executor, 1);
  {
    std::lock_guard lock(state_->mutex);
    if (state_->signalled) co_return;
    // Posted, so the wait never resumes inside the sender's call (with its lock held), whatever
    // thread the sender is on. The run time is alive while the wake is set: this frame lives in it.
    state_->wake = [executor, weak = std::weak_ptr<Channel>(channel)] {
      asio::post(executor, [weak] {
        if (const auto alive = weak.lock()) alive->try_send(boost::system::error_code{});
      });
    };
  }
  struct ClearWake {
    detail::StopState& state;
    ~ClearWake() {
      std::lock_guard lock(state.mutex);
      state.wake = nullptr;
    }
  } clear{*state_};
  co_await channel->async_receive(use_tuple);
}

}  // namespace hub
