/*
 * Keeps the per-valve records that the hub's commands and status readings work on, as plain
 * operations on a LinkTapState passed in by the caller. Most lookups normalize the valve id first,
 * since the map is keyed by normalized ids. A run starts through check_run_plan and
 * plan_valve_run, gets its end reason ahead of the end from mark_valve_close_kind, and can have
 * that reason cleared by rearm_volume_cutoff. Cloud profiles are stored as overrides and merged
 * with the default only when find_valve_state is asked.
 */
#include "hub/valves/valve_state.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "hub/core/text.hpp"

namespace hub {
using Json = nlohmann::json;

// There is no default label, so a compiler can warn when a new reason lacks a case; values outside
// the enum end up as "unknown".
std::string_view run_end_reason_text(RunEndReason reason) {
  switch (reason) {
    case RunEndReason::timer:
      return "timer";
    case RunEndReason::volume_cap:
      return "volume_cap";
    case RunEndReason::manual:
      return "manual";
    case RunEndReason::flood_shutoff:
      return "flood_shutoff";
    case RunEndReason::unknown:
      break;
  }
  return "unknown";
}

std::string_view run_mode_text(RunMode mode) {
  switch (mode) {
    case RunMode::washdown:
      return "washdown";
    case RunMode::tankfill:
      return "tankfill";
    case RunMode::normal:
      break;
  }
  return "normal";
}

LinkTapState new_linktap_state(GatewayAddress gateway, const std::vector<std::string>& dev_ids,
                               ValveProfile default_profile) {
  LinkTapState state;
  state.gateway = std::move(gateway);
  state.default_profile = default_profile;
  for (const auto& raw : dev_ids) {
    auto id = normalize_dev_id(raw);
    // try_emplace leaves an existing entry alone, so ids that normalize to the same text share one
    // valve.
    if (!id.empty()) state.valves.try_emplace(std::move(id));
  }
  return state;
}

bool rearm_volume_cutoff(LinkTapState& state, std::string_view dev_id) {
  const auto it = state.valves.find(normalize_dev_id(dev_id));
  if (it == state.valves.end()) return false;
  auto& run = it->second.run;
  // "!(cap_l > 0)" also turns away a cap that is not a number, which "cap_l <= 0" would let
  // through.
  if (run.phase == RunPhase::none || run.mode == RunMode::washdown || !(run.cap_l > 0) || !run.end_reason) {
    return false;
  }
  // cycle_state_update tests the cap only while no end reason is set, so clearing it is what makes
  // the cap count again.
  run.end_reason.reset();
  return true;
}

ValveFlags valve_flags_from_params(const ReportParams& params) {
  ValveFlags flags;
  // The slots point into the local flags, so a matching key writes straight to its field; a
  // repeated key overwrites the earlier value, and a key that never appears leaves its field
  // unset.
  const std::pair<std::string_view, std::optional<std::string>*> slots[] = {
      {"watering", &flags.watering}, {"rf", &flags.rf},     {"broken", &flags.broken},
      {"leak", &flags.leak},         {"clog", &flags.clog}, {"cutoff", &flags.cutoff},
  };
  for (const auto& [key, value] : params) {
    for (const auto& [name, slot] : slots) {
      if (key == name) *slot = value;
    }
  }
  return flags;
}

std::optional<std::pair<std::string, Json>> find_dev_id(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find("dev_id");
  if (it == value.end() || !it->is_string()) return std::nullopt;
  auto id = normalize_dev_id(it->get_ref<const std::string&>());
  if (id.empty()) return std::nullopt;
  // Returns a copy of the whole object, so the pair stays valid after the input is gone.
  return std::pair{std::move(id), value};
}

std::vector<std::pair<std::string, Json>> status_objects_by_dev_id(const std::vector<Json>& values) {
  std::vector<std::pair<std::string, Json>> out;
  for (const auto& value : values) {
    if (auto found = find_dev_id(value)) out.push_back(std::move(*found));
  }
  return out;
}

std::vector<std::pair<std::string, ReportParams>> valve_params_list(const LinkTapState& state) {
  std::vector<std::pair<std::string, ReportParams>> out;
  for (const auto& [id, valve] : state.valves) {
    if (valve.last_params) out.emplace_back(id, *valve.last_params);
  }
  return out;
}

std::vector<std::pair<std::string, ReportParams>> valve_states_sorted(const LinkTapState& state) {
  auto out = valve_params_list(state);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

RunMode parse_run_mode(std::string_view text) {
  const std::string mode = ascii_lower(trim_unicode(text));
  if (mode == "washdown") return RunMode::washdown;
  if (mode == "tankfill") return RunMode::tankfill;
  return RunMode::normal;
}

std::expected<RunPlan, std::string> check_run_plan(std::int64_t start_ms, RunMode mode, std::uint64_t duration_secs,
                                                   double cap_l, bool resume_normal) {
  if (mode == RunMode::washdown && cap_l > 0) {
    return std::unexpected(
        std::string("washdown is time-limited only — a volume cap on washdown is the outlawed shape"));
  }
  // Written as "at most 0" so that a cap that is not a number passes, as it always has.
  if (mode != RunMode::washdown && cap_l <= 0) {
    return std::unexpected(
        fmt::format("{} must carry a volume cap — time-only runs are washdown by definition", run_mode_text(mode)));
  }
  RunPlan plan;
  plan.start_ms = start_ms;
  // A requested duration of 0 becomes 1 second, so a plan never has zero length.
  plan.duration_secs = std::max<std::uint64_t>(duration_secs, 1);
  plan.cap_l = cap_l;
  plan.mode = mode;
  // Handing over to a normal run has a meaning only for a washdown, so the flag is dropped for
  // other modes instead of being refused.
  plan.resume_normal = mode == RunMode::washdown && resume_normal;
  plan.phase = RunPhase::running;
  return plan;
}

std::expected<void, std::string> plan_valve_run(LinkTapState& state, std::string_view dev_id, std::int64_t start_ms,
                                                RunMode mode, std::uint64_t duration_secs, double cap_l,
                                                bool resume_normal) {
  const std::string id = normalize_dev_id(dev_id);
  auto plan = check_run_plan(start_ms, mode, duration_secs, cap_l, resume_normal);
  if (!plan) return std::unexpected(std::move(plan.error()));
  const auto it = state.valves.find(id);
  if (it == state.valves.end()) return std::unexpected(fmt::format("valve {} is not watched by this hub", id));
  // Replaces the whole run: measured volume, end reason and the adopted mark of the previous run
  // return to their defaults, so nothing old can end the new run.
  it->second.run = *plan;
  return {};
}

void apply_valve_profiles(LinkTapState& state, const std::map<std::string, CloudValveProfile>& profiles) {
  for (const auto& [id, profile] : profiles) {
    const auto valve = state.valves.find(normalize_dev_id(id));
    if (valve != state.valves.end()) valve->second.profile_override = profile;
  }
}

// The id must already be normalized, as it is looked up unchanged. Each field the override sets
// wins by itself: a default of 600 s and 378 L with an override of only 900 s gives 900 s and 378
// L.
ValveProfile find_valve_state(const LinkTapState& state, std::string_view normalized_id) {
  ValveProfile profile = state.default_profile;
  const auto it = state.valves.find(std::string(normalized_id));
  if (it == state.valves.end() || !it->second.profile_override) return profile;
  const auto& own = *it->second.profile_override;
  if (own.durationSecs) profile.duration_secs = *own.durationSecs;
  if (own.volumeCapL) profile.cap_l = *own.volumeCapL;
  if (own.autoRestart) profile.auto_restart = *own.autoRestart;
  return profile;
}

void mark_valve_close_kind(LinkTapState& state, std::string_view dev_id, RunEndReason reason) {
  const auto it = state.valves.find(normalize_dev_id(dev_id));
  // A reason is kept only for a run in progress; a later close reason replaces an earlier one.
  if (it == state.valves.end() || it->second.run.phase == RunPhase::none) return;
  it->second.run.end_reason = reason;
}

RunEndReason run_end_of_close(CloseKind kind) {
  switch (kind) {
    case CloseKind::flood:
      return RunEndReason::flood_shutoff;
    case CloseKind::volume_cap:
      return RunEndReason::volume_cap;
    case CloseKind::manual:
      break;
  }
  return RunEndReason::manual;
}

}  // namespace hub
