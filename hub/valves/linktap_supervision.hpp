#pragma once

// The LinkTap supervision: the hub's long-lived valve task. Each sweep reads hub.json (finding a
// gateway on the LAN while none is configured), keeps the valve state in step with the configured
// gateway and valves, asks the gateway for every valve's status, tells the cloud when the gateway
// goes silent or comes back, and makes every close the hub sent stick: it is sent again on a
// fixed schedule until the valve itself reports closed, the owner is told after 5 minutes, and it
// is given up after 30. Then it waits for the next deadline or a wake-up.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "hub/cloud/report_item.hpp"
#include "hub/core/async_sync.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/valves/linktap_supervision_rules.hpp"

namespace hub {

struct ValvesContext;

// The default profile of a state the supervision builds.
inline constexpr ValveProfile supervision_default_profile{86'400, 378.0, false};

// Under the close records' lock: replaces the valve's record by `replacement` (removes it when
// none) only while it still equals `expected` in every field; false, changing nothing, otherwise.
boost::asio::awaitable<bool> claim_close_alert(ValvesContext& ctx, const std::string& dev_id,
                                               const CloseRecord& expected, std::optional<CloseRecord> replacement);

// The waits of the task. Tests give their own, which return at once and record what was asked.
struct SupervisionSleeps {
  std::function<boost::asio::awaitable<WaitOutcome>(std::chrono::milliseconds, Notify&)> sleep_or_wake;
  std::function<boost::asio::awaitable<void>(std::chrono::milliseconds)> sleep;
  static SupervisionSleeps timers();  // the run time's own timers
};

// The task's own state across sweeps; the wall clock is the context's.
class LinkTapSupervisor {
 public:
  explicit LinkTapSupervisor(ValvesContext& ctx, SupervisionSleeps sleeps = SupervisionSleeps::timers());

  // Steps A to D, then the wait the sweep ends with.
  boost::asio::awaitable<std::chrono::milliseconds> sweep();

  // Waits `delay` or until the LinkTap wake-up; after a wake-up a settle pause that nothing cuts
  // short, so that the command that woke the task has reached the gateway.
  boost::asio::awaitable<void> pause(std::chrono::milliseconds delay);

  // Sends at once every close the hub found on disk as it started (a record of no command yet in
  // this run), before the first sweep.
  boost::asio::awaitable<void> send_carried_closes();

  const GatewayPresence& presence() const { return presence_; }

 private:
  boost::asio::awaitable<HubConfig> read_configuration();
  boost::asio::awaitable<bool> sync_state(const HubConfig& config);
  boost::asio::awaitable<void> status_pass();
  boost::asio::awaitable<std::optional<std::chrono::milliseconds>> supervise_closes();
  boost::asio::awaitable<std::optional<std::chrono::milliseconds>> supervise_close(const GatewayAddress& gateway,
                                                                                   const std::string& id,
                                                                                   CloseRecord record);
  // Sends the close again as its next command; the record it became, or none when it was replaced
  // meanwhile.
  boost::asio::awaitable<std::optional<CloseRecord>> resend_close(const GatewayAddress& gateway, const std::string& id,
                                                                  const CloseRecord& record, std::int64_t now_ms);
  // What became of a close that left the records, for the pages.
  boost::asio::awaitable<void> keep_outcome(const std::string& id, const CloseRecord& record, bool confirmed,
                                            std::int64_t now_ms);
  // An event for the owner: asks for an early check-in and queues the item for the send that
  // ends the sweep.
  boost::asio::awaitable<void> report_event(ReportItem item);

  ValvesContext& ctx_;
  SupervisionSleeps sleeps_;
  GatewayPresence presence_;
  std::string presence_key_;      // "gwId@host" of the gateway the presence belongs to
  bool reports_waiting_ = false;  // the sweep queued reports that its end sends
};

// Runs for the life of the run time; started once by the hub run.
boost::asio::awaitable<void> linktap_loop(std::shared_ptr<ValvesContext> ctx);

}  // namespace hub
