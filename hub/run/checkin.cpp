/*
 * Builds a keyframe of the hub's current state, posts it to the cloud in batches, and repeats at a
 * pace set by the anchor and zone watch. A round sends the waiting acknowledgements with its first
 * batch; after each delivered batch it moves the report baselines forward and hands the answer to
 * the cloud hook. As an answer may change the watch settings, the loop reads them after the round
 * to choose its next deadline. Locks on the shared context are released before a batch is posted.
 * Steady time and sleeps come from the CheckinClock passed in, so the loop can run on another
 * clock.
 */
#include "hub/run/checkin.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "hub/cloud/batch_post.hpp"
#include "hub/cloud/report_backlog.hpp"
#include "hub/cloud/report_batch.hpp"
#include "hub/core/config_changes.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/numbers.hpp"
#include "hub/position/position_params.hpp"
#include "hub/sensors/sensor_forward.hpp"
#include "hub/sensors/sensor_readings.hpp"
#include "hub/state/hub_context.hpp"
#include "hub/valves/valve_state.hpp"
#include "hub/version.hpp"

namespace hub {
namespace {

namespace asio = boost::asio;
using steady = std::chrono::steady_clock;

bool anchor_armed(const std::optional<AnchorWatchSettings>& settings) {
  return settings && settings->anchor_armed;
}

// Takes the acknowledgements waiting for this check-in, in order.
asio::awaitable<std::vector<std::string>> take_pending_acks(HubContext& ctx) {
  auto acks = co_await ctx.pending_acks.lock();
  // The exchange empties the shared list under the lock, so an id added later waits for the next
  // round instead of being lost or sent twice.
  co_return std::exchange(*acks, {});
}

// A first batch that was not delivered hands its acknowledgements back, behind any added since.
asio::awaitable<void> return_pending_acks(HubContext& ctx, std::vector<std::string> ids) {
  auto acks = co_await ctx.pending_acks.lock();
  // If c1 was taken and c2 arrived during the post, the list becomes c2, c1.
  acks->insert(acks->end(), std::make_move_iterator(ids.begin()), std::make_move_iterator(ids.end()));
}

// Joins the ids with commas, c1 and c2 giving "c1,c2"; no ids give no text at all rather than an
// empty one.
std::optional<std::string> ack_text(const std::vector<std::string>& ids) {
  if (ids.empty()) return std::nullopt;
  std::string text;
  for (const auto& id : ids) {
    if (!text.empty()) text += ',';
    text += id;
  }
  return text;
}

asio::awaitable<std::optional<AnchorWatchSettings>> watch_settings(HubContext& ctx) {
  auto live = co_await ctx.live.lock();
  // Returns a copy, so the caller can use the settings after the lock is gone.
  co_return live->position.watch_settings;
}

// One check-in: every batch of the keyframe, in order, until one fails. The failure's sentence,
// or none when all were delivered.
asio::awaitable<std::optional<std::string>> check_in_once(HubContext& ctx, const CloudHttpClient& http,
                                                          const HubConfig& config) {
  const std::int64_t now_ms = ctx.wall_now();
  // Never empty, because the hub's own status is always the first entry. So there is always a
  // first batch to carry the acknowledgements.
  const auto entries = co_await build_keyframe(ctx, config, now_ms);
  auto ack_ids = co_await take_pending_acks(ctx);
  const auto ack = ack_text(ack_ids);

  for (std::size_t start = 0; start < entries.size(); start += keyframe_chunk_items) {
    const std::size_t end = std::min(entries.size(), start + keyframe_chunk_items);
    const std::vector<KeyframeEntry> chunk(entries.begin() + static_cast<std::ptrdiff_t>(start),
                                           entries.begin() + static_cast<std::ptrdiff_t>(end));
    std::vector<ReportItem> items;
    items.reserve(chunk.size());
    for (const auto& entry : chunk) items.push_back(entry.item);

    const bool first = start == 0;
    // A named local: g++ 12 mishandles a temporary argument inside a co_await expression.
    std::optional<std::string> batch_ack;
    // Later batches carry none, or the same ids would be sent again.
    if (first) batch_ack = ack;
    auto outcome =
        co_await post_report_batch(ctx, http, config, items, BatchKind::keyframe, std::nullopt, std::move(batch_ack));
    if (outcome.kind != BatchOutcome::Kind::delivered) {
      // Once the first batch is delivered its ids have arrived, so a failure further on does not
      // hand them back.
      if (first && !ack_ids.empty()) co_await return_pending_acks(ctx, std::move(ack_ids));
      co_return outcome.error;
    }
    if (const auto rejected = count_rejected_reports(outcome.answer, items))
      log_line(fmt::format("hub: {}", *rejected));
    {
      // The block ends the lock before the hook below runs, which takes locks of its own and may
      // wait on the network.
      auto live = co_await ctx.live.lock();
      // Runs after delivery, so entries of a failed batch keep their old baselines. Batches
      // delivered earlier in the same round stay recorded.
      record_report_baselines(*live, chunk);
    }
    if (ctx.cloud_hooks.apply_answer) co_await ctx.cloud_hooks.apply_answer(http, outcome.answer);
  }
  co_return std::nullopt;
}

}  // namespace

std::uint64_t checkin_cadence_secs(const std::optional<AnchorWatchSettings>& settings) {
  // The anchor is tested first, so it decides the pace when both watches are armed.
  if (anchor_armed(settings)) return checkin_anchor_secs;
  if (settings && settings->zone_armed) return checkin_zone_secs;
  return checkin_idle_secs;
}

std::uint64_t checkin_retry_wait_secs(std::uint32_t failures, const std::optional<AnchorWatchSettings>& settings) {
  // With the anchor armed the wait stays the same however many failures there were.
  if (anchor_armed(settings)) return checkin_retry_secs;
  // The first failure doubles nothing, the second once, the third twice, so the third waits four
  // times the base unless the maximum is lower. The limit of 16 keeps the shift in range during a
  // long outage.
  const std::uint32_t doublings = std::min<std::uint32_t>(failures == 0 ? 0 : failures - 1, 16);
  return std::min<std::uint64_t>(checkin_retry_secs << doublings, checkin_retry_max_secs);
}

bool checkin_registered(const HubConfig& config) {
  return !config.vid.empty() && !config.token.empty() && config.enabled;
}

asio::awaitable<std::vector<KeyframeEntry>> build_keyframe(HubContext& ctx, const HubConfig& config,
                                                           std::int64_t now_ms) {
  std::optional<std::string> update;
  {
    // This lock and the valve lock below each end with their block, so neither is held while the
    // live state is locked.
    auto available = co_await ctx.update_available.read();
    update = *available;
  }
  const bool lease_live = now_ms < ctx.watch_lease_until_ms.load();

  std::vector<std::pair<std::string, ReportParams>> valves;
  {
    auto state = co_await ctx.valve_state.lock();
    if (*state) valves = valve_states_sorted(**state);
  }

  std::vector<KeyframeEntry> entries;
  // Held until the return, so routers, fixes and sensors come from one moment.
  auto live = co_await ctx.live.lock();
  const auto& position = live->position;
  const std::uint64_t anchor_sig = position.watch_settings ? position.watch_settings->sig : 0;

  entries.push_back({hub_status_item(config.hub_id, config.name, hub_version, build_platform, update, anchor_sig), {}});

  for (const auto& router : config.routers) {
    if (!router.enabled || router.agentToken.empty()) continue;
    const auto params = live->router_params.find(router.id);
    // A router with no reading yet has no entry, rather than an empty one.
    if (params == live->router_params.end()) continue;
    const auto kb = live->router_wan_kb.find(router.id);
    const std::uint64_t cellular_kb = kb == live->router_wan_kb.end() ? 0 : kb->second;
    // The item and its baseline carry the same cellular count, so what is subtracted after
    // delivery is exactly what was reported.
    entries.push_back(
        {strip_measurement_detail(modem_measurement_item(router.id, params->second, cellular_kb), lease_live),
         {UplinkBaseline{router.id, uplink_from_params(params->second), cellular_kb}}});
  }

  for (const auto& [id, params] : valves) {
    entries.push_back({strip_measurement_detail(linktap_measurement_item(id, params), lease_live),
                       {ValveFlagsBaseline{fmt::format("lt_{}", id), valve_flags_from_params(params)}}});
  }

  for (const auto& [device, fix] : position.device_fixes) {
    // A fix exactly at the age limit still goes out.
    if (now_ms - fix.at_ms > fix_report_max_age_ms) continue;
    const auto state = position.watch_states.find(device);
    // Leaves out a device whose anchor is armed and which is not under way, unless someone holds a
    // live watch lease. A device without a watch state is included.
    const bool include =
        state == position.watch_states.end() || !state->second.anchor_armed || state->second.underway || lease_live;
    if (!include) continue;
    entries.push_back(
        {gps_measurement_item(device, fix.fix, anchor_sig), {PositionBaseline{device, fix.fix.lat, fix.fix.lon}}});
  }

  const bool heard_ago = ctx.cloud_reads_heard_ago.load();
  for (const auto& [device, reading] : live->latest_sensor_readings) {
    KeyframeEntry entry{ReportItem{device, reading.event, reading.params}, {}};
    // A time below 1 means no known moment of hearing, so no age is added.
    if (heard_ago && reading.heard_at_ms >= 1) {
      // Whole seconds, rounded down: heard 4,999 ms ago gives 4. A reading stamped later than now
      // counts as 0, and the age is capped before it is sent.
      const std::int64_t secs = std::max<std::int64_t>(now_ms - reading.heard_at_ms, 0) / 1000;
      entry.item.params["heardAgoS"] = std::to_string(std::min(secs, heard_ago_max_secs));
    }
    for (auto& baseline : sensor_baselines_from_params(device, reading.params)) entry.baselines.emplace_back(baseline);
    entries.push_back(std::move(entry));
  }
  co_return entries;
}

std::vector<SensorValueBaseline> sensor_baselines_from_params(std::string_view device, const ReportParamMap& params) {
  std::vector<SensorValueBaseline> out;
  for (const auto& [name, value] : params) {
    // Other parameters get no baseline, though they are still reported.
    if (name != "tC" && name != "rh" && name != "v") continue;
    // A value that does not parse is skipped. The key joins device and name, so "tC" of device d1
    // becomes "d1|tC".
    if (const auto number = parse_float(value)) out.push_back({fmt::format("{}|{}", device, name), *number});
  }
  return out;
}

void record_report_baselines(LiveState& live, const std::vector<KeyframeEntry>& entries) {
  for (const auto& entry : entries) {
    for (const auto& baseline : entry.baselines) {
      if (const auto* router = std::get_if<UplinkBaseline>(&baseline)) {
        // Traffic read while the batch was on its way stays for the next report.
        if (const auto kb = live.router_wan_kb.find(router->router_id); kb != live.router_wan_kb.end()) {
          // With 300 kB sent and 450 counted by now, 150 stay. A counter now below the sent amount
          // goes to 0, as the subtraction would otherwise wrap around.
          kb->second = kb->second > router->cellular_kb ? kb->second - router->cellular_kb : 0;
        }
        live.router_uplinks[router->router_id] = router->uplink;
      } else if (const auto* sensor = std::get_if<SensorValueBaseline>(&baseline)) {
        SensorValueMark& mark = sensor_value_mark(live, sensor->key);
        // The first value sets no direction, and an equal one leaves the direction as it was. The
        // comparison has to come before last_value is overwritten.
        if (mark.last_value && *mark.last_value != sensor->value) {
          mark.direction = sensor->value > *mark.last_value ? ValueDirection::up : ValueDirection::down;
        }
        mark.last_value = sensor->value;
      } else if (const auto* valve = std::get_if<ValveFlagsBaseline>(&baseline)) {
        live.reported_valve_flags[valve->key] = valve->flags;
      } else if (const auto* fix = std::get_if<PositionBaseline>(&baseline)) {
        // Indexing adds a watch state for a device that had none.
        live.position.watch_states[fix->device].last_sample_position = GeoPoint{fix->lat, fix->lon};
      }
    }
  }
}

CheckinClock steady_checkin_clock() {
  CheckinClock clock;
  clock.now = [] { return steady::now(); };
  // The lambda captures nothing, so as a coroutine it does not depend on the closure staying
  // alive. The Notify is held by reference and must outlast the wait.
  clock.sleep_or_wake = [](steady::time_point deadline, Notify& wake) -> asio::awaitable<WaitOutcome> {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_at(deadline);
    co_return co_await hub::sleep_or_wake(timer, wake);
  };
  clock.sleep = [](steady::duration delay) { return sleep_for(delay); };
  clock.wait_for_config = [](WatchSignal::Subscriber& config, Notify& wake) {
    return wait_for_config_change(config, wake);
  };
  return clock;
}

asio::awaitable<void> checkin_loop(std::shared_ptr<HubContext> ctx) {
  co_await checkin_loop_on(std::move(ctx), steady_checkin_clock());
}

asio::awaitable<void> checkin_loop_on(std::shared_ptr<HubContext> ctx, CheckinClock clock) {
  auto http = make_cloud_http_client(checkin_http_timeout);
  while (!http) {
    // Nothing can be posted without it: say so, and try again on the retry pace.
    log_line(fmt::format("hub: cannot build the check-in's HTTP client: {}", http.error()));
    co_await clock.sleep(std::chrono::seconds(checkin_retry_secs));
    http = make_cloud_http_client(checkin_http_timeout);
  }

  // Set once, outside the loop: waiting for a registration does not move it. A hub registered
  // after this moment therefore checks in without a further delay.
  auto deadline = clock.now() + first_checkin_delay;
  std::uint32_t failures = 0;
  for (;;) {
    // Before the configuration is read: a registration saved meanwhile ends the wait below.
    auto config_seen = ctx->config_changed.subscribe();
    if (!checkin_registered(load_hub_config(ctx->state_base))) {
      // Nothing to post until the hub is registered, which is a change of hub.json.
      co_await clock.wait_for_config(config_seen, ctx->checkin_wake);
      continue;
    }
    // A wake ends this wait early but not the spacing below, so a burst of wakes cannot cause a
    // burst of check-ins.
    co_await clock.sleep_or_wake(deadline, ctx->checkin_wake);

    const std::int64_t since_last = ctx->wall_now() - ctx->last_checkin_ms.load();
    if (since_last < min_checkin_spacing_ms) {
      co_await clock.sleep(std::chrono::milliseconds(min_checkin_spacing_ms - since_last));
    }
    // Read again because the waits above may have been long; a hub unregistered or disabled
    // meanwhile goes back to waiting.
    const HubConfig config = load_hub_config(ctx->state_base);
    if (!checkin_registered(config)) continue;
    // Stored before the post, so the spacing runs from the start of an attempt and counts failed
    // ones too.
    ctx->last_checkin_ms.store(ctx->wall_now());

    const auto failed = co_await check_in_once(*ctx, *http, config);
    if (!failed) {
      // Queued reports and the sensor event follow a fully delivered round; after a failure they
      // wait for a later one.
      co_await send_queued_reports(*ctx);
      co_await forward_sensor_event(*ctx);
    }
    // The answers are applied by now: a watch the cloud armed or disarmed already sets the pace.
    const auto settings = co_await watch_settings(*ctx);
    if (!failed) {
      failures = 0;
      // Counted from the end of the round, so a slow post pushes the next check-in back.
      deadline = clock.now() + std::chrono::seconds(checkin_cadence_secs(settings));
      continue;
    }
    // Stops at the largest value, as wrapping to 0 would start the back-off over.
    if (failures != UINT32_MAX) ++failures;
    const std::uint64_t wait = checkin_retry_wait_secs(failures, settings);
    log_line(fmt::format("hub: check-in failed ({}): {} - retrying in {}s", failures, *failed, wait));
    deadline = clock.now() + std::chrono::seconds(wait);
  }
}

}  // namespace hub
