#pragma once

// A one-shot stop signal between a thread outside the run time (the service's control handler)
// and the hub run: the sender fires once, from any thread; the receiver's wait ends when it fires
// or when the sender is dropped without firing.

#include <memory>
#include <utility>

#include <boost/asio/awaitable.hpp>

namespace hub {

namespace detail {
struct StopState;
}

class StopSender {
 public:
  StopSender(StopSender&&) noexcept = default;
  StopSender& operator=(StopSender&&) noexcept;
  StopSender(const StopSender&) = delete;
  StopSender& operator=(const StopSender&) = delete;
  ~StopSender();  // a sender dropped without firing ends the wait too

  // Ends the receiver's wait; the sender is spent.
  void fire() &&;

 private:
  friend std::pair<StopSender, class StopReceiver> make_stop_signal();
  explicit StopSender(std::shared_ptr<detail::StopState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::StopState> state_;
};

class StopReceiver {
 public:
  StopReceiver(StopReceiver&&) noexcept = default;
  StopReceiver& operator=(StopReceiver&&) noexcept = default;
  StopReceiver(const StopReceiver&) = delete;
  StopReceiver& operator=(const StopReceiver&) = delete;
  ~StopReceiver() = default;

  // Completes once the sender has fired or been dropped; cancellable (it loses a race cleanly).
  // One wait at a time.
  boost::asio::awaitable<void> wait();

  // Whether the sender has fired or been dropped. A test hook: the hub only waits.
  bool signalled() const;

 private:
  friend std::pair<StopSender, StopReceiver> make_stop_signal();
  explicit StopReceiver(std::shared_ptr<detail::StopState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::StopState> state_;
};

std::pair<StopSender, StopReceiver> make_stop_signal();

}  // namespace hub
