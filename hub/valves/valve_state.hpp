#pragma once

// The hub's live picture of the LinkTap gateway and its valves: each watched valve's run, daily
// total, last measurement and planned follow-up, and the run-plan operations through which the
// valve commands, stop and reopen and the status reading record what the hub starts and closes.
// Everything here runs while the caller holds the context's valve-state lock and waits on nothing.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "hub/cloud/report_item.hpp"  // ReportParams
#include "hub/cloud/report_marks.hpp"
#include "hub/valves/close_records.hpp"
#include "hub/valves/linktap_protocol.hpp"
#include "hub/valves/valve_profiles.hpp"

namespace hub {

// How a valve runs when the hub starts it on its own.
struct ValveProfile {
  std::uint64_t duration_secs = 0;
  double cap_l = 0.0;
  bool auto_restart = false;
};

enum class RunEndReason : std::uint8_t { timer = 0, volume_cap = 1, manual = 2, flood_shutoff = 3, unknown = 4 };
enum class RunMode : std::uint8_t { normal = 0, washdown = 1, tankfill = 2 };
enum class RunPhase : std::uint8_t { running = 0, handover_planned = 1, none = 2 };

std::string_view run_end_reason_text(RunEndReason reason);
std::string_view run_mode_text(RunMode mode);

// The valve's current watering run. A washdown is limited by time only; normal and tankfill runs
// carry a volume cap.
struct RunPlan {
  std::int64_t start_ms = 0;
  std::uint64_t duration_secs = 0;
  double cap_l = 0.0;  // 0 or less: no cap
  double volume_l = 0.0;
  std::optional<RunEndReason> end_reason;  // set ahead of the end by the hub's closes and the cap
  RunMode mode = RunMode::normal;
  bool adopted = false;        // found watering, not started by the hub
  bool resume_normal = false;  // a washdown that hands over to a normal run
  RunPhase phase = RunPhase::none;
};

// A run the hub is to start next on the valve.
struct FollowUpRun {
  std::string reason;  // "washdown handover", "washdown resume" or "auto-restart"
  std::uint64_t duration_secs = 0;
  double cap_l = 0.0;  // 0 or less: no cap
};

struct DailyVolume {
  std::string day;      // the UTC date the last run ended, as 2026-03-07
  double litres = 0.0;  // that day's ended runs, washdowns not counted
};

struct ValveLive {
  std::optional<CloudValveProfile> profile_override;  // the cloud's own profile for the valve
  std::optional<DailyVolume> daily;
  std::optional<ReportParams> last_params;  // of the last "linktap.measurement"
  RunPlan run;
  std::optional<FollowUpRun> follow_up;
  std::optional<bool> meters;  // unknown until the first reading
};

struct LinkTapState {
  GatewayAddress gateway;
  ValveProfile default_profile;
  std::map<std::string, ValveLive> valves;  // by normalized valve id
  VolumeUnit unit = VolumeUnit::gallon;
};

// A fresh state: each id normalized, empty ones skipped, repeats kept once; gallons until the
// gateway says otherwise.
LinkTapState new_linktap_state(GatewayAddress gateway, const std::vector<std::string>& dev_ids,
                               ValveProfile default_profile);

// Clears the recorded end of a running capped run so that its cap is watched again; false when
// there is nothing to re-arm.
bool rearm_volume_cutoff(LinkTapState& state, std::string_view dev_id);

// The six flags of a measurement's params, each from the last pair of its key.
ValveFlags valve_flags_from_params(const ReportParams& params);

// The normalized "dev_id" text of a status object and the object; none without a usable id.
std::optional<std::pair<std::string, nlohmann::json>> find_dev_id(const nlohmann::json& value);
std::vector<std::pair<std::string, nlohmann::json>> status_objects_by_dev_id(const std::vector<nlohmann::json>& values);

// Every valve that has a measurement, with a copy of its params: unordered, and sorted by id.
std::vector<std::pair<std::string, ReportParams>> valve_params_list(const LinkTapState& state);
std::vector<std::pair<std::string, ReportParams>> valve_states_sorted(const LinkTapState& state);

// "washdown" and "tankfill" in any ASCII case with white space around; anything else is normal.
RunMode parse_run_mode(std::string_view text);

// The plan of a run the hub starts, or why its shape is refused.
std::expected<RunPlan, std::string> check_run_plan(std::int64_t start_ms, RunMode mode, std::uint64_t duration_secs,
                                                   double cap_l, bool resume_normal);

// Replaces a watched valve's run by a new plan.
std::expected<void, std::string> plan_valve_run(LinkTapState& state, std::string_view dev_id, std::int64_t start_ms,
                                                RunMode mode, std::uint64_t duration_secs, double cap_l,
                                                bool resume_normal);

// Each watched valve named in `profiles` (by its normalized id) takes exactly that profile as its
// override, members absent from it included; valves not watched are ignored. Call it with the
// valve state locked.
void apply_valve_profiles(LinkTapState& state, const std::map<std::string, CloudValveProfile>& profiles);

// The valve's effective profile; the default one for a valve that is not watched.
ValveProfile find_valve_state(const LinkTapState& state, std::string_view normalized_id);

// Records why the hub is closing a valve whose run is in progress.
void mark_valve_close_kind(LinkTapState& state, std::string_view dev_id, RunEndReason reason);

// The run end a close of this kind records.
RunEndReason run_end_of_close(CloseKind kind);

}  // namespace hub
