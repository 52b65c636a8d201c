#pragma once

// The rules of the LinkTap supervision that decide by numbers alone: whether the gateway counts
// as offline and how long the task waits between sweeps (a close's own retries are in
// close_retries.hpp). Nothing here waits, locks or touches the network.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hub/cloud/report_item.hpp"
#include "hub/core/config_records.hpp"
#include "hub/valves/close_records.hpp"
#include "hub/valves/close_retries.hpp"
#include "hub/valves/valve_state.hpp"

namespace hub {

inline constexpr std::int64_t gateway_offline_after_ms = 1'800'000;
inline constexpr std::uint64_t handover_lead_secs = 20;
inline constexpr std::uint64_t wake_min_secs = 5;
inline constexpr std::uint64_t wake_max_secs = 60;
inline constexpr auto wake_settle = std::chrono::milliseconds(1500);

// The supervision's view of whether the gateway answers.
struct GatewayPresence {
  std::optional<std::int64_t> last_ok_ms;
  bool offline = false;
  bool operator==(const GatewayPresence&) const = default;
};

struct PresenceStep {
  GatewayPresence presence;
  std::optional<ReportItem> report;  // "linktap.gateway.offline" or "linktap.gateway.online"
};

// The presence after a sweep that sent status commands. A silent gateway goes offline
// gateway_offline_after_ms after its last answer (or after the first silent sweep when it never
// answered); the first answer after that brings it back online.
PresenceStep gateway_presence_event(const GatewayPresence& previous, std::string_view host, std::string_view gw_id,
                                    bool answered, std::int64_t now_ms);

// The wait between sweeps in whole seconds: 60, or less while a washdown the hub started waits to
// hand over to a normal run (its handover lead before the end, at least 5 s).
std::uint64_t handover_wake_secs(const LinkTapState& state, std::int64_t now_ms);

// The close supervision's wait when it is shorter than the handover wait in whole seconds;
// otherwise the handover wait.
std::chrono::milliseconds linktap_wake_delay(std::optional<std::chrono::milliseconds> close_wait,
                                             std::uint64_t handover_secs);

// The valve ids a state is built from: normalized, blanks dropped, each once, sorted.
std::vector<std::string> watched_dev_ids(const std::vector<std::string>& configured);

// Whether the state still belongs to the configuration: the same host and gateway id, and the
// same valves as the configured ids make. Ids written with blanks around them, longer than a
// valve id or repeated still match the valves they name, so the state (with its runs, follow-ups
// and day totals) is kept.
bool linktap_state_matches(const LinkTapState& state, const LinkTapConfig& config);

}  // namespace hub
