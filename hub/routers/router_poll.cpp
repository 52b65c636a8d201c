/*
 * Polls the configured routers in repeated passes and turns the results into readings, health,
 * cloud reports and anchor watch checks. A pass loads the config, picks the due routers and runs
 * poll_router_once for them in parallel. When the last one is done it handles the results one by
 * one, so the parallel part does not touch the poller's own tables. Then the loop pauses, or waits
 * for a config change when no router is enabled with a host. The live state is shared with other
 * code and is locked for short blocks.
 */
#include "hub/routers/router_poll.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "hub/cloud/modem_report.hpp"
#include "hub/cloud/report_backlog.hpp"
#include "hub/core/async_sync.hpp"
#include "hub/core/config_changes.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/position/watch_evaluation.hpp"
#include "hub/routers/router_health.hpp"
#include "hub/routers/router_pins.hpp"
#include "hub/routers/router_poll_rules.hpp"
#include "hub/routers/router_status.hpp"
#include "hub/routers/routers_context.hpp"

namespace hub {

namespace asio = boost::asio;

namespace {

// A negative clock value becomes 0, so the times kept and compared here do not go below zero.
std::int64_t wall_ms(RoutersContext& ctx) {
  const auto now = ctx.wall_now();
  return now < 0 ? 0 : now;
}

// Every sign-in refusal of the REST clients begins with these words.
constexpr std::string_view sign_in_refused_prefix = "the router refused the sign-in";

std::string router_label(const RouterConfig& router) {
  return fmt::format("{} '{}'", router.host, router.name);
}

// Gives back a clone, so the poll works on a record of its own after the read access has ended
// with this function. None means the router has no reading yet.
asio::awaitable<std::optional<RouterReading>> stored_reading(RoutersContext& ctx, const std::string& id) {
  auto readings = co_await ctx.router_readings.read();
  const auto found = readings->find(id);
  if (found == readings->end()) co_return std::nullopt;
  co_return clone_router_record(found->second);
}

}  // namespace

// Holds ctx, http and router by reference across its awaits, so the caller must keep them alive
// until the poll ends. The index travels with the result and leads back to the router in the
// config.
asio::awaitable<RouterPollResult> poll_router_once(RoutersContext& ctx, const LanHttpClient& http,
                                                   const RouterConfig& router, std::optional<RouterReading> stored,
                                                   std::size_t index) {
  RouterPollResult result;
  result.index = index;
  result.started_ms = wall_ms(ctx);
  // The poll never brings a password the member just typed: the router must show the pinned key,
  // and one with none is pinned at its first accepted sign-in.
  auto pin = stored_router_pin(ctx.state_base, router);
  // A pin that cannot be had takes the place of the client as an error, so read_router_status gets
  // the reason and has nothing to send with.
  auto client = pin ? router_client_for_record(http, router, std::move(*pin))
                    : std::expected<RouterClient, std::string>(std::unexpected(std::move(pin.error())));
  result.reading = co_await read_router_status(client, router, stored, result.started_ms);
  // A refusal is recognised by its opening words, so the prefix must stay equal to the text of the
  // REST clients; the key of a router that refused the sign-in must not be pinned.
  if (client && (!result.reading.error || !result.reading.error->starts_with(sign_in_refused_prefix))) {
    // Failing to keep the key does not spoil the reading. If the write failed, router_pins
    // remembers the key and the next poll tries again before a client is built.
    if (auto pinned = pin_router_on_first_use(ctx.state_base, *client); !pinned) {
      log_line(fmt::format("routers: {} - could not keep its certificate: {}", router_label(router), pinned.error()));
    }
  }
  result.stored = std::move(stored);
  result.ended_ms = wall_ms(ctx);
  co_return result;
}

RouterPoller::RouterPoller(RoutersContext& ctx, LanHttpClient http, LogSink log)
    : ctx_(ctx), http_(std::move(http)), log_(std::move(log)) {}

void RouterPoller::log(std::string_view text) const {
  if (log_) {
    log_(text);
  } else {
    log_line(text);
  }
}

// The pointer leads into failures_, so it must not be kept past a prune that drops the id.
const RouterFailure* RouterPoller::failure(const std::string& id) const {
  const auto found = failures_.find(id);
  return found == failures_.end() ? nullptr : &found->second;
}

// Gives indexes into config.routers in rising order; they hold for this config object and not for
// one loaded later.
asio::awaitable<std::vector<std::size_t>> RouterPoller::due_routers(const HubConfig& config, bool lease_live) {
  std::vector<std::size_t> due;
  for (std::size_t i = 0; i < config.routers.size(); ++i) {
    const auto& router = config.routers[i];
    if (!router.enabled || router.host.empty()) continue;
    RouterCadence cadence;
    cadence.poll_secs = router.pollSecs;
    cadence.lease_live = lease_live;
    if (router.gpsEnabled && !router.gpsDevId.empty()) {
      const auto stored = co_await stored_reading(ctx_, router.id);
      // An absent reading or unknown support still counts as a GPS source; a stored "no" is what
      // ends it.
      cadence.gps_source = !stored || stored->gpsSupported != GpsSupport::no;
    }
    if (cadence.gps_source) {
      cadence.live_listeners = ctx_.live_listeners.load();
      // The live state is locked just for a GPS source, and the lock ends with this block, before
      // the due check.
      auto live = co_await ctx_.live.lock();
      cadence.watched = position_watched(live->position, router.gpsDevId);
    }
    // A router without an entry has not been polled since the start or since the last wake cleared
    // the table.
    const auto last = last_poll_ms_.find(router.id);
    const auto failure = failures_.find(router.id);
    const bool is_due =
        router_due(last == last_poll_ms_.end() ? std::nullopt : std::optional(last->second), router_interval(cadence),
                   failure == failures_.end() ? nullptr : &failure->second, wall_ms(ctx_));
    if (is_due) due.push_back(i);
  }
  co_return due;
}

// Returns whether some router is enabled and has a host, not whether one was polled: a pass with
// none due still returns true and leads to the short pause.
asio::awaitable<bool> RouterPoller::pass() {
  // Kept in the coroutine until the pass ends, because the running polls and handle() refer to its
  // routers.
  const HubConfig config = load_hub_config(ctx_.state_base);
  const bool any_to_poll = std::any_of(config.routers.begin(), config.routers.end(),
                                       [](const RouterConfig& r) { return r.enabled && !r.host.empty(); });
  // The lease is over at its end time itself: with an end of 5000, a clock of 4999 is live and
  // 5000 is not.
  const bool lease_live = wall_ms(ctx_) < ctx_.watch_lease_until_ms.load();
  const auto due = co_await due_routers(config, lease_live);

  std::vector<RouterPollResult> results;
  if (!due.empty()) {
    const auto executor = co_await asio::this_coro::executor;
    using Poll = decltype(asio::co_spawn(executor, poll_router_once(ctx_, http_, config.routers[0], std::nullopt, 0),
                                         asio::deferred));
    // The group needs operations of one type, which decltype names above without evaluating its
    // operand, so routers[0] is not read there.
    std::vector<Poll> polls;
    polls.reserve(due.size());
    for (const auto index : due) {
      const auto& router = config.routers[index];
      auto stored = co_await stored_reading(ctx_, router.id);
      // Deferred means nothing starts here: the polls begin together when the group is awaited,
      // and the awaits for stored readings in this loop hold up none that is running.
      polls.push_back(
          asio::co_spawn(executor, poll_router_once(ctx_, http_, router, std::move(stored), index), asio::deferred));
    }
    // Every poll at once, each bounded by its own clients' time limits: a silent router holds
    // back none of the others. The outcomes come back in the order of the due routers.
    auto [order, errors, outcomes] = co_await asio::experimental::make_parallel_group(std::move(polls))
                                         .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
    (void)order;
    // An exception is rethrown after the whole group has ended, so no poll still refers to config
    // when it leaves the pass.
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      if (errors[i]) std::rethrow_exception(errors[i]);
    }
    results = std::move(outcomes);
  }

  // Built in the order of results, so that position i in the flags belongs to results[i] and not
  // to router i of the config.
  std::vector<RouterPollOutcome> outcomes;
  outcomes.reserve(results.size());
  for (const auto& result : results) outcomes.push_back({result.index, result.reading.error});
  const auto names = router_pass_outcomes(outcomes, config.routers);
  const auto flags = router_flag_list(names);
  // A pass that polled nothing tells nothing about the network and leaves the flag as it was, so a
  // run of failing passes is announced once although quiet passes lie between them.
  if (!results.empty() && flags.spans && !cross_vendor_) {
    std::size_t failed = 0;
    for (const auto& name : names) failed += name.failed ? 1 : 0;
    log(
        fmt::format("routers: {} managed routers could not be read in the same pass, across vendors - treating this "
                    "as the hub's own network, not the routers; holding their last readings",
                    failed));
  }
  if (!results.empty()) cross_vendor_ = flags.spans;

  for (std::size_t i = 0; i < results.size(); ++i) {
    const auto& router = config.routers[results[i].index];
    // Awaited one at a time, because handle() changes the poller's tables without a lock. A result
    // beyond the end of the process list is processed.
    co_await handle(router, std::move(results[i]), i < flags.process.size() ? flags.process[i] : true);
  }
  // Goes by the config this pass loaded, so a router removed during the polls keeps its entries
  // until the next pass.
  co_await prune(config);
  co_return any_to_poll;
}

// Books one result. With process off, the failure state, health and reports are left alone, but
// the poll time, the position fix and the reading are still taken over.
asio::awaitable<void> RouterPoller::handle(const RouterConfig& router, RouterPollResult result, bool process) {
  const auto& id = router.id;
  const RouterReading& reading = result.reading;
  const bool failed = reading.error.has_value();
  // The start counts, not the end, so the length of a poll does not push the next one back: a poll
  // from 100000 to 108000 ms is measured from 100000.
  last_poll_ms_[id] = result.started_ms;

  // Compares with the reading stored before the poll, so the line is logged when the answer turns
  // to "no" and not on later passes.
  if (reading.gpsSupported == GpsSupport::no && (!result.stored || result.stored->gpsSupported != GpsSupport::no) &&
      router.gpsEnabled) {
    log(fmt::format("routers: {} - GPS is not supported by this router; GPS polling off", router_label(router)));
  }

  if (process) {
    std::optional<HealthParams> params;
    if (!failed) params = reading_params(reading);
    const std::optional<std::int64_t> outage =
        reading.dish ? reading.dish->outage_duration_ms : std::optional<std::int64_t>{};
    const auto down = failed ? std::nullopt : uplink_reported_down(params, outage);
    // A failed read comes first, because it says nothing about the uplink; down means the router
    // answered and reported its uplink as down.
    const OutcomeKind kind = failed ? OutcomeKind::failed : down ? OutcomeKind::down : OutcomeKind::fine;
    // Indexing creates the failure record on the first poll. Both times are passed because a poll
    // can take long enough to matter.
    const auto verdict = update_router_failure(failures_[id], kind, down ? down->outage_ms : std::nullopt,
                                               result.started_ms, result.ended_ms);

    // Set once a line on reachability is out, so that an uplink change in the same result is not
    // logged as well.
    bool wrote_state_line = false;
    // The erase finds an id if the unread line was logged for it before, which pairs the two
    // lines.
    if (!failed && unread_logged_.erase(id) != 0) {
      log(fmt::format("routers: {} - reachable again", router_label(router)));
      wrote_state_line = true;
    }
    // The test of failed is needed for *reading.error, which has a value just for a failed read.
    if (verdict == FailureVerdict::newly_held && failed) {
      log(fmt::format("routers: {} - could not be read for {} s; holding its last reading as unread: {}",
                      router_label(router), failure_seconds(failures_[id], result.ended_ms), *reading.error));
      unread_logged_.insert(id);
      wrote_state_line = true;
    }

    std::optional<std::uint64_t> delta_kb;
    if (!failed && reading.modem && reading.modem->txBytes && reading.modem->rxBytes) {
      const auto tx = *reading.modem->txBytes;
      const auto rx = *reading.modem->rxBytes;
      // The first counters serve as the base and give no delta, so traffic from before the hub saw
      // the router is not counted.
      if (const auto previous = wan_counters_.find(id); previous != wan_counters_.end()) {
        delta_kb = wan_delta_kb(previous->second.first, previous->second.second, tx, rx);
      }
      wan_counters_[id] = {tx, rx};
    }

    // Stays empty when the stored health is to be kept: during the grace, and for a failed read
    // whose hold is not new.
    std::optional<HealthParams> health;
    if (verdict == FailureVerdict::grace) {
      // The stored health stays as it was while the failure is hidden.
    } else if (!failed) {
      health = std::move(params);
    } else if (verdict == FailureVerdict::newly_held) {
      // The last health is copied out, so the lock is gone before the unread version is built from
      // it.
      std::optional<HealthParams> last;
      {
        auto live = co_await ctx_.live.lock();
        if (const auto found = live->router_params.find(id); found != live->router_params.end()) last = found->second;
      }
      health = mark_reading_unread(last, short_reason(*reading.error), router_identity_params(reading));
    }

    if (router.agentToken.empty()) {
      // Without an agent token nothing is kept for the cloud and nothing is reported.
      if (health && token_warned_.insert(id).second) {
        log(fmt::format("routers: {} - no agent token; status is local only until the app enrolls it",
                        router_label(router)));
      }
    } else {
      std::optional<ReportItem> item;
      bool changed = false;
      {
        auto live = co_await ctx_.live.lock();
        // Traffic adds up even in a pass without health and is taken out when a report is made:
        // deltas of 40 and 25 with no report between them go out as 65.
        live->router_wan_kb[id] += delta_kb.value_or(0);
        if (health) {
          live->router_params[id] = *health;
          const auto uplink = live->router_uplinks.find(id);
          changed = uplink_changed(uplink == live->router_uplinks.end() ? std::nullopt : std::optional(uplink->second),
                                   *health);
          // The first health seen becomes the base. Later the base moves when a report is made, so
          // a change is measured against the last reported uplink.
          if (uplink == live->router_uplinks.end()) live->router_uplinks[id] = uplink_from_params(*health);
          // Without a change, a report is made just while someone's watch lease is live.
          if (changed || wall_ms(ctx_) < ctx_.watch_lease_until_ms.load()) {
            std::uint64_t kb = 0;
            if (const auto found = live->router_wan_kb.find(id); found != live->router_wan_kb.end()) {
              kb = found->second;
              live->router_wan_kb.erase(found);
            }
            live->router_uplinks[id] = uplink_from_params(*health);
            item = modem_measurement_item(id, *health, kb);
          }
        }
      }
      // Logged and reported after the unlock.
      if (changed && !wrote_state_line) {
        log(fmt::format("routers: {} - uplink {} {}", router_label(router), uplink_wan_word(health),
                        uplink_state_word(health)));
      }
      if (item) {
        if (changed) request_checkin(ctx_);
        co_await queue_report(ctx_, std::move(*item));
      }
    }
  }

  // Needs a device id to evaluate for, and sits outside the process block, so a fix that was read
  // counts even if the outcome is held back from health.
  if (!failed && router.gpsEnabled && !router.gpsDevId.empty() && reading.fix) {
    NmeaFix fix;
    fix.lat = reading.fix->lat;
    fix.lon = reading.fix->lon;
    fix.acc = reading.fix->acc;
    co_await evaluate_anchor_watch(ctx_, router.gpsDevId, fix);
  }

  // Stored last, because reading refers into result and the move empties it. A failed reading is
  // stored too, with its error.
  auto readings = co_await ctx_.router_readings.write();
  (*readings)[id] = std::move(result.reading);
}

// Drops what is kept for routers no longer in the config, so a removed router leaves no poll time,
// failure or traffic behind.
asio::awaitable<void> RouterPoller::prune(const HubConfig& config) {
  std::set<std::string> ids;
  for (const auto& router : config.routers) ids.insert(router.id);
  const auto keep = [&](auto& table) {
    for (auto it = table.begin(); it != table.end();) {
      // erase returns the next element, so the loop does not step from one that is gone.
      it = ids.contains(it->first) ? std::next(it) : table.erase(it);
    }
  };
  // Sets need their own version, since the element itself is the id.
  const auto keep_set = [&](std::set<std::string>& set) {
    for (auto it = set.begin(); it != set.end();) it = ids.contains(*it) ? std::next(it) : set.erase(it);
  };
  keep(last_poll_ms_);
  keep(wan_counters_);
  keep(failures_);
  keep_set(unread_logged_);
  keep_set(token_warned_);
  auto live = co_await ctx_.live.lock();
  keep(live->router_params);
  keep(live->router_uplinks);
  keep(live->router_wan_kb);
}

asio::awaitable<void> RouterPoller::pause() {
  // Awaited into a local: g++ 12 miscompiles a co_await inside the comparison.
  const WaitOutcome outcome = co_await sleep_or_wake_for(router_pass_pause, ctx_.router_wake);
  // A wake makes the routers look unpolled to the next due check; a pause that simply runs out
  // keeps the times.
  if (outcome == WaitOutcome::woken) last_poll_ms_.clear();
}

// A config change alone keeps the poll times, so routers already polled still go by their
// interval.
asio::awaitable<void> RouterPoller::await_routers(WatchSignal::Subscriber& config_seen) {
  const WaitOutcome outcome = co_await wait_for_config_change(config_seen, ctx_.router_wake);
  if (outcome == WaitOutcome::woken) last_poll_ms_.clear();
}

// The shared pointer is held by value in the coroutine, which keeps the context alive for the
// poller's reference to it.
asio::awaitable<void> poll_routers_loop(std::shared_ptr<RoutersContext> ctx) {
  auto http = make_router_http_client(router_poll_http_timeout);
  if (!http) {
    log_line(fmt::format("routers: the poll cannot start: {}", http.error()));
    co_return;
  }
  RouterPoller poller(*ctx, std::move(*http));
  // The loop has no exit of its own; an exception out of a pass would end it.
  for (;;) {
    // Before the pass loads hub.json: a router stored meanwhile ends the wait below.
    auto config_seen = ctx->config_changed.subscribe();
    if (co_await poller.pass()) {
      co_await poller.pause();
    } else {
      co_await poller.await_routers(config_seen);
    }
  }
}

}  // namespace hub
