/*
 * Carries reports between threads through one ChannelState that both ends share. The mutex guards
 * the queue and the two alive flags, and each destructor clears its own end's flag.
 */
#include "tray/status_report.hpp"

#include <deque>
#include <mutex>

namespace tray {

struct ChannelState {
  std::mutex mutex;
  std::deque<StatusReport> queue;
  bool sender_alive = true;
  bool receiver_alive = true;
  std::function<void()> on_send;
};

ReportSender::~ReportSender() {
  // An end that was moved from holds no state and must not mark the channel closed.
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->sender_alive = false;
}

bool ReportSender::send(const StatusReport& report) {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(report);
  }
  // Runs after the lock is released, so the callback may itself use the receiver without deadlock.
  if (state_->on_send) state_->on_send();
  return true;
}

ReportReceiver::~ReportReceiver() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->receiver_alive = false;
  state_->queue.clear();
}

std::optional<StatusReport> ReportReceiver::try_receive() {
  std::lock_guard lock(state_->mutex);
  if (state_->queue.empty()) return std::nullopt;
  StatusReport report = state_->queue.front();
  state_->queue.pop_front();
  return report;
}

bool ReportReceiver::sender_gone() const {
  std::lock_guard lock(state_->mutex);
  // Reports still queued keep this false after the sender has gone.
  return !state_->sender_alive && state_->queue.empty();
}

std::pair<ReportSender, ReportReceiver> make_report_channel(std::function<void()> on_send) {
  auto state = std::make_shared<ChannelState>();
  state->on_send = std::move(on_send);
  return {ReportSender(state), ReportReceiver(state)};
}

}  // namespace tray
