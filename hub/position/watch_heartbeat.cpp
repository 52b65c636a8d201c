/*
 * Posts a heartbeat for the configured GPS devices while the anchor watch is armed and the cloud
 * has had no contact for a set time. The loop sleeps one tick, then runs a pass; each pass reloads
 * the configuration, reads the watch settings under the lock, decides whether a post is due and
 * only then builds and sends the batch. What was last delivered, the failures and the retry time
 * live in one HeartbeatState owned by the loop and carried from pass to pass.
 */
#include "hub/position/watch_heartbeat.hpp"

#include <vector>

#include <fmt/format.h>

#include "hub/cloud/batch_post.hpp"
#include "hub/cloud/report_backlog.hpp"
#include "hub/cloud/report_batch.hpp"
#include "hub/core/async_sync.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/position/gps_poll_rules.hpp"
#include "hub/position/position_context.hpp"
#include "hub/position/position_report.hpp"

namespace hub {

boost::asio::awaitable<void> heartbeat_pass(PositionContext& ctx, HeartbeatState& state, const CloudHttpClient& http) {
  const HubConfig config = load_hub_config(ctx.state_base);
  // Returns before touching the state, so a hub disabled for a while still knows which settings it
  // last delivered.
  if (config.vid.empty() || config.token.empty() || !config.enabled) co_return;
  const std::int64_t now = ctx.wall_now();
  const auto devices = gps_device_ids(config);

  std::uint64_t sig = 0;
  std::int64_t period = heartbeat_period_ms;
  {
    // The lock is held only in this block, not across the post below.
    auto live = co_await ctx.live.lock();
    const auto& position = live->position;
    if (position.watch_settings && position.watch_settings->anchor_armed) {
      sig = position.watch_settings->sig;
      // While a device's anchor drags (from one far fix as from two outside), the cloud hears of it
      // every minute.
      for (const auto& id : devices) {
        // Looked up with find, so that merely choosing the period adds no record.
        const auto record = position.watch_states.find(id);
        if (record != position.watch_states.end() && record->second.anchor_armed && record->second.anchor_alerted) {
          period = heartbeat_alarm_period_ms;
        }
      }
    }
  }
  if (sig == 0) {
    // Disarmed: the next arming sends at once.
    state.last_sent_sig = 0;
    state.failures = 0;
    state.last_failure_ms = 0;
    state.next_retry_ms = 0;
    co_return;
  }

  // Contact made through other posts moves this forward too; once it is later than the last
  // failure, the retry times no longer apply.
  const std::int64_t contact = ctx.last_cloud_contact_ms.load();
  // While posts keep failing the retry times rule, also for settings not yet delivered: else an
  // undelivered first heartbeat would be posted again on every tick while the cloud is down.
  const bool failing = state.failures != 0 && contact <= state.last_failure_ms;
  bool due = false;
  if (failing) {
    due = now >= state.next_retry_ms;
  } else if (sig != state.last_sent_sig) {
    due = true;
  } else {
    // With contact at 200 s and the 300 s period, a pass at 499 s sends nothing and one at 500 s
    // does.
    due = now - contact >= period;
  }
  if (!due) co_return;

  std::vector<ReportItem> items;
  {
    // The settings are read again because they may have changed since the first lock. If sig went
    // from 7 to 8 in between, the items carry 8 but 7 is remembered below, so the next pass sends
    // again.
    auto live = co_await ctx.live.lock();
    auto& position = live->position;
    const auto& settings = position.watch_settings;
    if (settings && settings->anchor_armed) {
      for (const auto& id : devices) {
        // Creates the record when the device has none, so a heartbeat goes out even before the
        // first fix.
        auto& record = position.watch_states[id];
        apply_watch_signature(record, settings->anchor_armed, settings->sig);
        items.push_back(gps_heartbeat_item(id, position_report_json(record, now)));
      }
    }
  }
  if (items.empty()) co_return;

  auto outcome = co_await post_report_batch(ctx, http, config, items, BatchKind::delta, std::nullopt, std::nullopt);
  if (outcome.kind != BatchOutcome::Kind::delivered) {
    const std::int64_t t = ctx.wall_now();
    // Must run before the counter goes up: a first failure at 0 s is retried at 30 s, and a second
    // one at 30 s is retried at 90 s.
    state.next_retry_ms = t + (state.failures == 0 ? heartbeat_retry_first_ms : heartbeat_retry_ms);
    // Stops at the maximum, since wrapping to 0 would read as no failure at all.
    if (state.failures != UINT32_MAX) ++state.failures;
    state.last_failure_ms = t;
    if (state.last_error != outcome.error) {
      log_line(fmt::format("watch: heartbeat not delivered - {}; retrying", outcome.error));
      state.last_error = outcome.error;
    }
    co_return;
  }
  if (const auto rejected = count_rejected_reports(outcome.answer, items)) log_line(fmt::format("hub: {}", *rejected));
  // Set only after delivery, so settings that failed to go out still count as new.
  state.last_sent_sig = sig;
  state.failures = 0;
  if (state.last_error) {
    state.last_error.reset();
    log_line("watch: heartbeat delivered again");
  }
  if (ctx.cloud_hooks.apply_answer) co_await ctx.cloud_hooks.apply_answer(http, outcome.answer);
}

// Holds the context by shared pointer, so it lives as long as the coroutine.
boost::asio::awaitable<void> watch_heartbeat_loop(std::shared_ptr<PositionContext> ctx) {
  auto http = make_cloud_http_client(batch_http_timeout);
  HeartbeatState state;
  for (;;) {
    co_await sleep_for(heartbeat_tick);
    if (!http) {
      // Nothing can be posted without it: try again on every tick, saying so once.
      if (!state.last_error) {
        state.last_error = http.error();
        log_line(fmt::format("watch: heartbeat not delivered - {}; retrying", http.error()));
      }
      http = make_cloud_http_client(batch_http_timeout);
      continue;
    }
    co_await heartbeat_pass(*ctx, state, *http);
  }
}

}  // namespace hub
