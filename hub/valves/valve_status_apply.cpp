#include "hub/valves/valve_status_apply.hpp"

#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "hub/cloud/report_backlog.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/valves/linktap_client.hpp"
#include "hub/valves/valve_close.hpp"
#include "hub/valves/valves_context.hpp"

namespace hub {

namespace {

// An optional error as the stop and reopen lines show it: Some("text") or None.
std::string optional_error_text(const std::optional<std::string>& error) {
  if (!error) return "None";
  std::string out = "Some(\"";
  for (const char c : *error) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\")";
}

ReportItem valve_event(std::string_view id, std::string event, std::map<std::string, std::string> params) {
  return ReportItem{fmt::format("lt_{}", id), std::move(event), std::move(params)};
}

// The cap a gateway takes, in its own unit, for a cap in litres.
double cap_in_gateway_unit(double cap_l, VolumeUnit unit) {
  return unit == VolumeUnit::litre ? cap_l : cap_l / litres_per_gallon;
}

// Sends the stop of a run that reached its cap. A stop that fails leaves its close record for
// the supervision to retry; its event waits in the backlog for the send that follows. True when
// an item was appended.
boost::asio::awaitable<bool> stop_for_cap(ValvesContext& ctx, const GatewayAddress& gateway, const std::string& id) {
  if (!co_await record_valve_command(ctx, id, CloseKind::volume_cap)) co_return false;
  std::int64_t first_ms = 0;
  {
    auto records = co_await ctx.close_records.lock();
    if (const auto it = records->find(id); it != records->end()) first_ms = it->second.first_issue_ms;
  }
  log_line(fmt::format("linktap: {} - issuing stop ({})", id, close_kind_name(CloseKind::volume_cap)));
  const auto reply = co_await linktap_gateway_post(ctx, gateway, close_command(gateway, id));
  co_await note_close_result(ctx, id, first_ms, 1, reply);
  if (reply.ok) co_return false;
  log_line(fmt::format("linktap: {} STOP FAILED: {}", id, optional_error_text(reply.error)));
  request_checkin(ctx);
  std::map<std::string, std::string> params;
  params.emplace("error", reply.error.value_or(""));
  co_await push_report_backlog(ctx, valve_event(id, "linktap.stop_failed", std::move(params)));
  co_return true;
}

// Starts the valve's planned follow-up run. A reopen that fails is an event for the owner: it
// asks for an early check-in and waits in the backlog for the caller's send. True when an item
// was appended.
boost::asio::awaitable<bool> start_follow_up(ValvesContext& ctx, const GatewayAddress& gateway, const std::string& id) {
  std::optional<FollowUpRun> run;
  {
    auto state = co_await ctx.valve_state.lock();
    if (*state) run = take_pending_reopen(**state, id);
  }
  if (!run) co_return false;
  std::optional<FloodAlarm> wet;
  {
    auto floods = co_await ctx.floods.lock();
    if (const auto* flood = oldest_active_flood(*floods)) wet = *flood;
  }
  if (wet) {
    // Nothing the hub plans itself opens a valve while water is where it should not be.
    log_line(fmt::format("linktap: {} - {} not started: {} reports a flood since {}", id, run->reason, wet->sensor,
                         utc_time_text(wet->since_ms)));
    co_return false;
  }
  std::optional<double> limit;
  if (run->cap_l > 0) limit = cap_in_gateway_unit(run->cap_l, co_await read_volume_unit(gateway, &ctx.gateway_names));
  const auto reply = co_await linktap_gateway_post(ctx, gateway, open_command(gateway, id, run->duration_secs, limit));
  if (!reply.ok) {
    log_line(fmt::format("linktap: {} - {} FAILED: {}", id, run->reason, optional_error_text(reply.error)));
    std::map<std::string, std::string> params;
    params.emplace("why", run->reason);
    params.emplace("error", reply.error.value_or(""));
    request_checkin(ctx);
    co_await push_report_backlog(ctx, valve_event(id, "linktap.reopen_failed", std::move(params)));
    co_return true;
  }
  log_line(fmt::format("linktap: {} - {} -> reopened for {}s", id, run->reason, run->duration_secs));
  auto state = co_await ctx.valve_state.lock();
  // A follow-up without a cap fails the normal-run rule; the valve is open all the same.
  if (*state) (void)plan_valve_run(**state, id, ctx.wall_now(), RunMode::normal, run->duration_secs, run->cap_l, false);
  co_return false;
}

}  // namespace

bool valve_flags_changed(const std::optional<ValveFlags>& previous, const ReportParams& params) {
  if (!previous) return false;
  const ValveFlags now = valve_flags_from_params(params);
  const std::pair<const std::optional<std::string>*, const std::optional<std::string>*> pairs[] = {
      {&now.watering, &previous->watering}, {&now.rf, &previous->rf},     {&now.broken, &previous->broken},
      {&now.leak, &previous->leak},         {&now.clog, &previous->clog}, {&now.cutoff, &previous->cutoff},
  };
  for (const auto& [fresh, old] : pairs) {
    if (*fresh && *fresh != *old) return true;
  }
  return false;
}

std::optional<FollowUpRun> take_pending_reopen(LinkTapState& state, std::string_view dev_id) {
  const auto it = state.valves.find(normalize_dev_id(dev_id));
  if (it == state.valves.end() || !it->second.follow_up) return std::nullopt;
  return std::exchange(it->second.follow_up, std::nullopt);
}

boost::asio::awaitable<bool> apply_valve_status(ValvesContext& ctx, std::string_view dev_id, StatusOutcome outcome) {
  const std::string id = normalize_dev_id(dev_id);
  ctx.valve_state_changed.bump();
  const bool watched_live = ctx.watch_lease_until_ms.load() > ctx.wall_now();

  bool appended = false;
  for (auto& item : outcome.items) {
    bool wake = true;
    if (item.event == "linktap.measurement") {
      const ReportParams params(item.params.begin(), item.params.end());
      bool reported = false;
      bool changed = false;
      {
        auto live = co_await ctx.live.lock();
        auto& flags = live->reported_valve_flags;
        const auto it = flags.find(item.device);
        const std::optional<ValveFlags> previous =
            it == flags.end() ? std::nullopt : std::optional<ValveFlags>(it->second);
        changed = valve_flags_changed(previous, params);
        const auto broken = item.params.find("broken");
        reported = watched_live || changed || (broken != item.params.end() && broken->second == "1");
        // The first measurement after the start only sets the baseline.
        if (reported || !previous) flags[item.device] = valve_flags_from_params(params);
      }
      if (!reported) continue;
      wake = changed;
    }
    if (wake) request_checkin(ctx);
    co_await push_report_backlog(ctx, std::move(item));
    appended = true;
  }

  std::optional<GatewayAddress> gateway;
  {
    auto state = co_await ctx.valve_state.lock();
    if (*state) gateway = (*state)->gateway;
  }
  if (gateway && outcome.stop_for_cap) {
    const bool stop_failed = co_await stop_for_cap(ctx, *gateway, id);
    appended = appended || stop_failed;
  }
  if (gateway) {
    const bool reopen_failed = co_await start_follow_up(ctx, *gateway, id);
    appended = appended || reopen_failed;
  }
  co_return appended;
}

}  // namespace hub
