/*
 * Carries out one request to open or close a valve: checks it against the hub's configuration,
 * builds the gateway command, posts it and brings the hub's records into line with the reply. A
 * close is recorded before it is sent, so that a failed one is still known; an open is recorded
 * only once the gateway took it. An active flood blocks an open unless the request is deliberate.
 * Refusals carry an HTTP status and a text for the caller. No lock taken here is held while
 * waiting for the gateway.
 */
#include "hub/valves/valve_commands.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "hub/core/hub_config.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/net/url_target.hpp"
#include "hub/valves/linktap_client.hpp"
#include "hub/valves/valve_close.hpp"
#include "hub/valves/valve_state.hpp"
#include "hub/valves/valves_context.hpp"

namespace hub {

namespace {

std::unexpected<ValveCommandError> refuse(std::uint16_t status, std::string text) {
  return std::unexpected(ValveCommandError{status, std::move(text)});
}

// Records the hub's own open as the valve's run, when the supervision has built the valve state.
boost::asio::awaitable<void> record_own_open(ValvesContext& ctx, const std::string& id, const ValveReq& req,
                                             RunMode mode) {
  std::expected<void, std::string> planned;
  {
    auto state = co_await ctx.valve_state.lock();
    // With no valve state there is nowhere to put the run; the open itself has already succeeded.
    if (!*state) co_return;
    double cap = 0.0;
    // The request's own cap wins over the valve's stored one: with a stored 100, a request for 50
    // records 50 and a request without a cap records 100. A washdown is limited by time alone and
    // records 0.
    if (mode != RunMode::washdown) cap = req.volumeCapL ? *req.volumeCapL : find_valve_state(**state, id).cap_l;
    planned = plan_valve_run(**state, id, ctx.wall_now(), mode, req.durationSecs.value_or(0), cap,
                             req.resumeNormal.value_or(false));
  }
  // Only logged, since the valve is already open and the caller's request has been met.
  if (!planned) log_line(fmt::format("linktap: could not record our own open of {}: {}", id, planned.error()));
}

// A deliberate open during a flood, once the gateway took it: the close still in flight for the
// valve would close it again, so it goes; who opened what while which sensor was wet is logged.
boost::asio::awaitable<void> open_deliberately(ValvesContext& ctx, const std::string& id, const ValveCaller& caller,
                                               const FloodAlarm& flood) {
  bool dropped = false;
  {
    auto records = co_await ctx.close_records.lock();
    dropped = records->erase(id) > 0;
  }
  {
    auto floods = co_await ctx.floods.lock();
    floods->closed.erase(id);
  }
  log_line(fmt::format("linktap: {} opened DELIBERATELY by {} ({}) while a flood is active: {} wet since {}{}", id,
                       caller.uid.empty() ? "an unnamed member" : caller.uid, caller.role, flood.sensor,
                       utc_time_text(flood.since_ms), dropped ? " - its flood close in flight is dropped" : ""));
  // One commit covers both the dropped close record and the forgotten close outcome.
  co_await note_alarm_change(ctx);
}

}  // namespace

std::string flood_open_refusal(const FloodAlarm& flood) {
  return fmt::format(
      "a flood is active - {} reported '{}' at {} and has not given the all-clear; the valves stay closed - send "
      "\"deliberate\":true to open one anyway",
      flood.sensor, flood.event, utc_time_text(flood.since_ms));
}

boost::asio::awaitable<std::expected<void, ValveCommandError>> run_valve_command(ValvesContext& ctx,
                                                                                 const ValveReq& req,
                                                                                 const ValveCaller& caller) {
  const HubConfig config = load_hub_config(ctx.state_base);
  const auto& linktap = config.linktap;
  if (linktap.host.empty() || linktap.gwId.empty()) {
    co_return refuse(409, "no LinkTap gateway is configured on this hub");
  }
  const std::string id = normalize_dev_id(req.devId);
  if (id.empty()) co_return refuse(422, "devId is required");
  // Both sides are normalised before comparing, so " A1 " in a request matches a configured "A1".
  if (std::none_of(linktap.devIds.begin(), linktap.devIds.end(),
                   [&id](const std::string& configured) { return normalize_dev_id(configured) == id; })) {
    co_return refuse(404, "that valve is not configured on this hub");
  }
  const GatewayAddress gateway{linktap.host, linktap.gwId};
  // Checked before anything is sent: the host text goes into the request line's Host header.
  if (!is_lan_host_text(gateway.host)) co_return refuse(422, std::string(gateway_host_refused));

  nlohmann::json command;
  std::optional<FloodAlarm> wet;  // the oldest active flood, for an open
  const bool closing = req.action == "close";
  const std::string mode_text = req.mode.value_or("normal");
  const RunMode mode = parse_run_mode(mode_text);
  if (closing) {
    command = close_command(gateway, id);
  } else if (req.action == "open") {
    // A missing duration and a zero one are refused alike, so no open goes out without a time
    // limit.
    if (req.durationSecs.value_or(0) == 0) co_return refuse(422, "durationSecs is required to open a valve");
    if (mode == RunMode::washdown && req.volumeCapL) {
      co_return refuse(422, "a washdown is time-limited only — do not send volumeCapL with mode=washdown");
    }
    {
      auto floods = co_await ctx.floods.lock();
      // Copied because the pointer refers into the locked floods, while the details are needed
      // after the gateway's reply.
      if (const auto* flood = oldest_active_flood(*floods)) wet = *flood;
    }
    // Refused before the gateway is asked for its volume unit, so a blocked open causes no gateway
    // traffic.
    if (wet && !req.deliberate.value_or(false)) co_return refuse(409, flood_open_refusal(*wet));
    std::optional<double> limit;
    if (req.volumeCapL) {
      // Only an exact "L" keeps litres; another unit or no answer means gallons.
      const auto unit =
          volume_unit_of_reply(co_await linktap_gateway_post(ctx, gateway, gateway_info_command(gateway)));
      // A gallon is several litres, so dividing gives the smaller number: if the gateway counts
      // litres after all, the run ends early instead of passing several times the cap.
      limit = unit == VolumeUnit::litre ? *req.volumeCapL : *req.volumeCapL / litres_per_gallon;
    }
    command = open_command(gateway, id, *req.durationSecs, limit);
  } else {
    co_return refuse(422, fmt::format("unknown action '{}' — expected open or close", req.action));
  }

  // The action is tested first, so an open never creates a close record. A repeated close counts
  // as success for the caller, because the one in flight already does the work.
  if (closing && !co_await record_valve_command(ctx, id, CloseKind::manual)) {
    log_line(fmt::format("linktap: close {} - a close is already in flight; not issuing another", id));
    ctx.linktap_wake.notify_one();
    co_return std::expected<void, ValveCommandError>{};
  }

  // Together with attempt 1 this time identifies the record the reply belongs to. It stays 0 when
  // the record is already gone, and note_close_result then has nothing to update.
  std::int64_t close_first_ms = 0;
  if (closing) {
    auto records = co_await ctx.close_records.lock();
    if (const auto it = records->find(id); it != records->end()) close_first_ms = it->second.first_issue_ms;
  }
  const GatewayReply reply = co_await linktap_gateway_post(ctx, gateway, command);
  // Done for success and failure alike: a refusal is kept as the record's last error, and an
  // acceptance clears an earlier one.
  if (closing) co_await note_close_result(ctx, id, close_first_ms, 1, reply);
  if (!reply.ok) {
    // A close record stays: the supervision retries the close.
    const std::string error = reply.error.value_or("the gateway refused the command");
    log_line(fmt::format("linktap: {} {} failed: {}", req.action, id, error));
    co_return refuse(502, fmt::format("the gateway did not accept that command: {}", error));
  }
  log_line(fmt::format("linktap: {} {} ok", req.action, id));
  if (!closing) {
    co_await record_own_open(ctx, id, req, mode);
    // Judged by the flood seen before the command was sent, so a flood that starts during the
    // exchange does not count as deliberately overridden and its close record is left in place.
    if (wet) {
      co_await open_deliberately(ctx, id, caller, *wet);
    } else {
      // An accepted open: what became of the valve's last close is no longer its state.
      bool forgot = false;
      {
        auto floods = co_await ctx.floods.lock();
        forgot = floods->closed.erase(id) > 0;
      }
      // Most of the work is skipped when there was no outcome to forget, which avoids a save and a
      // wake-up for nothing.
      if (forgot) co_await note_alarm_change(ctx);
    }
  }
  ctx.linktap_wake.notify_one();
  co_return std::expected<void, ValveCommandError>{};
}

}  // namespace hub
