#include "hub/position/watch_evaluation.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <boost/asio/this_coro.hpp>

#include "hub/cloud/report_backlog.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/position/position_context.hpp"
#include "hub/position/position_params.hpp"

namespace hub {
namespace {

std::string params_text(const ReportParams& params) {
  std::string out;
  for (const auto& [name, value] : params) {
    if (!out.empty()) out += ' ';
    out += name;
    out += '=';
    out += value;
  }
  return out;
}

template <class Map>
auto& entry(Map& map, std::string_view key) {
  auto it = map.find(key);
  if (it == map.end()) it = map.emplace(std::string(key), typename Map::mapped_type{}).first;
  return it->second;
}

}  // namespace

std::string watch_mode(const AnchorWatchState& state, const std::optional<AnchorWatchSettings>& settings) {
  if (state.underway) return "underway";
  if (!settings) return "unarmed";
  if (settings->anchor_armed) return "anchor";
  if (settings->zone_armed) return "zone";
  return "unarmed";
}

bool position_watched(const PositionLiveState& live, std::string_view device_id) {
  if (live.watch_settings && live.watch_settings->anchor_armed) return true;
  const auto state = live.watch_states.find(device_id);
  return state != live.watch_states.end() && (state->second.anchor_armed || state->second.underway);
}

bool watch_state_dragging(const AnchorWatchState& state) {
  return state.anchor_armed && state.anchor_alerted;
}

FixEvaluation record_position_fix(PositionLiveState& live, std::string_view device_id, const NmeaFix& fix,
                                  std::int64_t now_ms, bool lease_live, FixUse use) {
  const std::optional<AnchorWatchSettings> settings = live.watch_settings;
  entry(live.device_fixes, device_id) = DeviceFix{fix, now_ms};
  AnchorWatchState& kept = entry(live.watch_states, device_id);
  const bool dragging = watch_state_dragging(kept);
  // A fix only shown is judged on a copy, so that its distance and verdict are its own.
  std::optional<AnchorWatchState> scratch;
  if (use == FixUse::shown) scratch = kept;
  AnchorWatchState& state = scratch ? *scratch : kept;

  // The fix was just read, so its age is 0: only its HDOP and satellites can make it unreliable.
  const JudgeOutcome outcome = judge_anchor_fix(state, settings, JudgedFix{fix, 0}, now_ms, lease_live);
  if (outcome.sample) state.last_sample_position = GeoPoint{fix.lat, fix.lon};

  live.live_fix = LiveFix{
      fix, state.distance, std::string(device_id), watch_mode(state, settings), now_ms, state.unreliable, state.inside};

  FixEvaluation out;
  if (scratch) return out;
  out.dragging_changed = watch_state_dragging(state) != dragging;
  if (outcome.underway_change == UnderwayChange::started) {
    out.underway_log_text = fmt::format("gps: {} - underway", device_id);
  } else if (outcome.underway_change == UnderwayChange::stopped) {
    out.underway_log_text = fmt::format("gps: {} - stopped (no longer underway)", device_id);
  }
  if (outcome.sample) out.sample_params = fix_measurement_params(fix, state.sig);
  for (const auto& event : outcome.events) {
    WatchEventReport report;
    report.log_text = fmt::format("watch: {} - {} ({})", device_id, event.name, params_text(event.params));
    report.event = event.name;
    report.params = event.params;
    report.params.emplace_back("anchorsig", std::to_string(state.sig));
    out.events.push_back(std::move(report));
  }
  return out;
}

boost::asio::awaitable<void> evaluate_anchor_watch(PositionContext& ctx, std::string device_id, NmeaFix fix,
                                                   FixUse use) {
  const std::int64_t now_ms = std::max<std::int64_t>(ctx.wall_now(), 0);
  const bool lease_live = ctx.watch_lease_until_ms.load() > ctx.wall_now();

  FixEvaluation out;
  {
    auto live = co_await ctx.live.lock();
    out = record_position_fix(live->position, device_id, fix, now_ms, lease_live, use);
  }
  // Everything slow happens with the live state unlocked.
  ctx.position_changed.bump();
  if (out.dragging_changed) ctx.watch_changed.bump();

  if (out.underway_log_text) log_line(*out.underway_log_text);
  // Items are built in named locals: g++ 12 mishandles temporaries inside a co_await expression.
  if (out.sample_params) {
    ReportItem item{device_id, "gps.measurement", {out.sample_params->begin(), out.sample_params->end()}};
    co_await push_report_backlog(ctx, std::move(item));
  }
  for (const auto& event : out.events) {
    log_line(event.log_text);
    ReportItem item{device_id, event.event, {event.params.begin(), event.params.end()}};
    co_await push_report_backlog(ctx, std::move(item));
    request_checkin(ctx);
  }
  // What was queued goes to the cloud now, in a delta batch of its own. The sender runs as a task
  // of its own and is not waited for: a silent cloud holds a post for up to its time limit, and
  // the next fix must be judged on time whatever the cloud does.
  if (out.queues_reports()) {
    const auto executor = co_await boost::asio::this_coro::executor;
    start_report_sender(ctx, executor);
  }
}

}  // namespace hub
