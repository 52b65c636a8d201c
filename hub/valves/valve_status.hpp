#pragma once

// The reading of one valve status (the "dev_stat" object of a status reply or of a gateway
// push): the gateway's loosely typed members become litres, seconds and flags; the valve's run is
// adopted, followed, stopped at its cap and ended with a reason; the day's total is kept; and the
// reports for the cloud are built. Runs under the valve-state lock and waits on nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "hub/cloud/report_item.hpp"
#include "hub/valves/valve_state.hpp"

namespace hub {

// One reading, in litres, seconds and litres per minute.
struct StatusReading {
  bool remain_known = false;
  std::uint64_t remain_secs = 0;
  std::int64_t now_ms = 0;
  double volume_l = 0.0;
  double flow_lpm = 0.0;
  bool watering = false;
};

// What the reading hands on: whether this is the reading at which the run reached its cap, and
// the reports in order (at most one "linktap.cycle.change", then one "linktap.measurement").
struct StatusOutcome {
  bool stop_for_cap = false;
  std::vector<ReportItem> items;
};

struct EndedRun {
  std::int64_t end_ms = 0;
  double volume_l = 0.0;
  RunEndReason reason = RunEndReason::unknown;
  RunMode mode = RunMode::normal;
  bool adopted = false;
  bool resume_normal = false;
};

struct CycleUpdate {
  std::optional<EndedRun> ended;
  RunPlan run;
  bool cap_reached = false;
};

// Seconds cut short of the plan by more than this end a run as "unknown" rather than "timer".
inline constexpr std::uint64_t run_end_grace_secs = 60;
// A washdown that hands over plans its follow-up once this little of it remains.
inline constexpr std::uint64_t washdown_handover_secs = 20;
// The cap trigger leaves this much flow for the stop to take effect.
inline constexpr double cap_lead_secs = 8.0;

// Applies a reading to the valve's run.
CycleUpdate cycle_state_update(const RunPlan& run, const StatusReading& reading, const ValveProfile& profile);

// The day total after a run ended.
DailyVolume add_daily_volume(const std::optional<DailyVolume>& previous, const EndedRun& ended);

// The UTC date of a Unix ms time as year-month-day (the year at least four digits).
std::string utc_day_text(std::int64_t unix_ms);

// Reads one status object of the valve at `now_ms` and updates it in place; a valve that is not
// watched gives nothing and changes nothing.
StatusOutcome valve_status_report(LinkTapState& state, std::string_view dev_id, const nlohmann::json& status,
                                  std::int64_t now_ms);

}  // namespace hub
