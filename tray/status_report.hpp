#pragma once

// One probe's view of the hub, and the channel that carries it from the poller thread to the UI.

#include <functional>
#include <memory>
#include <optional>

namespace tray {

struct StatusReport {
  bool reachable = false;        // GET /api/hub/ping answered 2xx
  bool registered = false;       // ... with a JSON object whose "registered" is true
  bool exe_present = false;      // the hub's executable path exists
  bool service_present = false;  // the service manager knows the hub's service

  bool operator==(const StatusReport&) const = default;
};

struct ChannelState;

// The sending end: one per channel, owned by the poller thread.
class ReportSender {
 public:
  explicit ReportSender(std::shared_ptr<ChannelState> state) : state_(std::move(state)) {}
  ReportSender(ReportSender&&) noexcept = default;
  ReportSender& operator=(ReportSender&&) noexcept = default;
  ~ReportSender();

  // False when the receiving end is gone.
  bool send(const StatusReport& report);

 private:
  std::shared_ptr<ChannelState> state_;
};

// The receiving end: one per channel, owned by the event handler. Never blocks.
class ReportReceiver {
 public:
  explicit ReportReceiver(std::shared_ptr<ChannelState> state) : state_(std::move(state)) {}
  ReportReceiver(ReportReceiver&&) noexcept = default;
  ReportReceiver& operator=(ReportReceiver&&) noexcept = default;
  ~ReportReceiver();

  // The oldest waiting report; none when the channel is empty or its sender is gone.
  std::optional<StatusReport> try_receive();
  // A test hook: a test sees that the poller let go of the channel; the loop needs only the
  // reports.
  bool sender_gone() const;

 private:
  std::shared_ptr<ChannelState> state_;
};

// An unbounded first-in first-out channel. `on_send` runs on the sending thread after each report
// is queued, so the UI's loop can be woken at once.
std::pair<ReportSender, ReportReceiver> make_report_channel(std::function<void()> on_send = {});

}  // namespace tray
