/*
 * Works out gateway presence, the wait between sweeps and whether a valve state can be kept, from
 * the arguments alone. Silence adds up only when the presence one call returns is passed in as the
 * next call's previous. The handover wait comes from the valves' runs and is then weighed against
 * the close wait. The id list built here is also what a state's valves are compared with.
 */
#include "hub/valves/linktap_supervision_rules.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "hub/valves/linktap_protocol.hpp"

namespace hub {

namespace {

ReportItem gateway_event(std::string_view host, std::string_view gw_id, std::string event, std::int64_t mins) {
  return ReportItem{
      fmt::format("lt_gw_{}", gw_id), std::move(event), {{"host", std::string(host)}, {"mins", std::to_string(mins)}}};
}

}  // namespace

PresenceStep gateway_presence_event(const GatewayPresence& previous, std::string_view host, std::string_view gw_id,
                                    bool answered, std::int64_t now_ms) {
  const auto& last = previous.last_ok_ms;
  if (answered) {
    PresenceStep step{{now_ms, false}, std::nullopt};
    if (previous.offline) {
      // A wall clock set back would make the gap negative, so it counts as 0 minutes, as does a
      // presence with no earlier time.
      const std::int64_t mins = last ? std::max<std::int64_t>((now_ms - *last) / 60'000, 0) : 0;
      step.report = gateway_event(host, gw_id, "linktap.gateway.online", mins);
    }
    return step;
  }
  // A gateway never heard counts its silence from this first silent sweep.
  if (!last) return {{now_ms, previous.offline}, std::nullopt};
  // Returning the old presence keeps the start of the silence, so offline is reported once and the
  // later online event counts the whole gap.
  if (previous.offline || now_ms - *last < gateway_offline_after_ms) return {previous, std::nullopt};
  return {{last, true}, gateway_event(host, gw_id, "linktap.gateway.offline", (now_ms - *last) / 60'000)};
}

std::uint64_t handover_wake_secs(const LinkTapState& state, std::int64_t now_ms) {
  std::optional<std::uint64_t> soonest;
  for (const auto& [id, valve] : state.valves) {
    const RunPlan& run = valve.run;
    const bool awaits_handover = run.phase == RunPhase::running && run.mode == RunMode::washdown && run.resume_normal &&
                                 !run.end_reason && !run.adopted;
    if (!awaits_handover) continue;
    // Floored at 0 before the cast, since a start in the future would wrap to a huge unsigned
    // number.
    const auto elapsed = static_cast<std::uint64_t>(std::max<std::int64_t>((now_ms - run.start_ms) / 1000, 0));
    const std::uint64_t left = run.duration_secs > elapsed ? run.duration_secs - elapsed : 0;
    // 300 s begun 250.5 s ago: 250 elapsed, 50 left, wake in 30.
    const std::uint64_t candidate = left > handover_lead_secs ? left - handover_lead_secs : 0;
    soonest = std::min(soonest.value_or(candidate), candidate);
  }
  if (!soonest) return wake_max_secs;
  return std::clamp(*soonest, wake_min_secs, wake_max_secs);
}

std::chrono::milliseconds linktap_wake_delay(std::optional<std::chrono::milliseconds> close_wait,
                                             std::uint64_t handover_secs) {
  const std::chrono::seconds handover(handover_secs);
  // Cut to whole seconds only to compare: 4,999 ms counts as 4 and beats 5, yet is returned in
  // full.
  if (close_wait && std::chrono::duration_cast<std::chrono::seconds>(*close_wait) < handover) return *close_wait;
  return handover;
}

std::vector<std::string> watched_dev_ids(const std::vector<std::string>& configured) {
  std::vector<std::string> ids;
  for (const auto& raw : configured) {
    auto id = normalize_dev_id(raw);
    if (!id.empty()) ids.push_back(std::move(id));
  }
  // std::unique drops only neighbours, so the sort comes first; linktap_state_matches relies on
  // the order too.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

bool linktap_state_matches(const LinkTapState& state, const LinkTapConfig& config) {
  if (state.gateway.host != config.host || state.gateway.gw_id != config.gwId) return false;
  const auto wanted = watched_dev_ids(config.devIds);
  // The map keeps its keys sorted, as the wanted list is.
  return std::equal(state.valves.begin(), state.valves.end(), wanted.begin(), wanted.end(),
                    [](const auto& valve, const std::string& id) { return valve.first == id; });
}

}  // namespace hub
