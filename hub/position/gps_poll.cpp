#include "hub/position/gps_poll.hpp"

#include <optional>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "hub/core/async_sync.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/position/gps_kinds.hpp"
#include "hub/position/position_context.hpp"
#include "hub/position/watch_evaluation.hpp"

namespace hub {

GpsPoller::GpsPoller(PositionContext& ctx, LanHttpClient http, NmeaFeedTiming timing, LogSink log)
    : ctx_(ctx), http_(std::move(http)), timing_(timing), log_(log ? std::move(log) : LogSink(log_line)) {}

boost::asio::awaitable<std::chrono::seconds> GpsPoller::poll_once() {
  // Taken before the configuration is read, so a change saved during the poll ends its pause.
  wake_requests_seen_ = ctx_.gps_wake_requests.load();
  backing_off_ = false;
  const GpsConfig source = load_hub_config(ctx_.state_base).gps;
  watched_pace_ = watched_pace(source);
  if (!gps_source_usable(source)) {
    holdable_ = false;
    memory_.forget();
    release_feed();
    co_return co_await table_pause(source);
  }
  // Held while members watch the live position: one connection read as it comes, rather than
  // one for every fix they wait for.
  const auto* row = find_gps_kind(source.kind);
  holdable_ = row != nullptr && row->held_feed != nullptr;
  std::optional<NmeaFeedAddress> hold;
  if (holdable_ && live_position_watched(ctx_)) hold = row->held_feed(source);
  if (hold != held_address_) release_feed();
  std::expected<NmeaFix, std::string> fix;
  if (hold) {
    held_address_ = hold;
    fix = co_await held_.next_fix(*hold, timing_);
    if (!held_.open_to(*hold)) held_address_.reset();
  } else {
    fix = co_await read_fix(source);
  }
  if (!fix) {
    const auto failure = memory_.failed(source, fix.error());
    if (failure.log_text) log_(*failure.log_text);
    if (failure.backoff) {
      backing_off_ = true;
      co_return *failure.backoff;
    }
    co_return co_await table_pause(source);
  }
  if (const auto line = memory_.fixed(source)) log_(*line);
  // A held feed's fixes are each shown as they come, but the watch counts them (its streaks, its
  // samples for the cloud, its alarms) at the pace a watched source is asked at, as if each were
  // asked for: a 10 Hz plotter would otherwise make two fixes in a row a fifth of a second and
  // send the cloud ten samples a second.
  const std::int64_t now_ms = ctx_.wall_now();
  const std::int64_t pace_ms = std::chrono::milliseconds(watched_pace_).count();
  const bool counted =
      !held_address_ || !last_counted_ms_ || now_ms < *last_counted_ms_ || now_ms - *last_counted_ms_ >= pace_ms;
  if (counted) last_counted_ms_ = now_ms;
  co_await evaluate_anchor_watch(ctx_, source.devId, *fix, counted ? FixUse::counted : FixUse::shown);
  if (held_address_) {
    if (live_position_watched(ctx_)) co_return std::chrono::seconds(0);
    // The last watcher has gone: back to the pace of the table, with nothing held open.
    release_feed();
  }
  co_return co_await table_pause(source);
}

void GpsPoller::release_feed() {
  held_.close();
  held_address_.reset();
}

std::chrono::seconds GpsPoller::watched_pace(const GpsConfig& source) const {
  GpsCadence watched;
  watched.nmea = gps_kind_is_feed(source.kind);
  watched.live_listeners = 1;
  return gps_poll_pause(watched);
}

boost::asio::awaitable<std::expected<NmeaFix, std::string>> GpsPoller::read_fix(const GpsConfig& source) {
  const auto* row = find_gps_kind(source.kind);
  if (row == nullptr) co_return std::unexpected(fmt::format("no driver for GPS source kind '{}'", source.kind));
  const GpsReadTools tools{http_, timing_};
  co_return co_await row->read_fix(source, tools);
}

boost::asio::awaitable<std::chrono::seconds> GpsPoller::table_pause(const GpsConfig& source) {
  GpsCadence cadence;
  cadence.nmea = gps_kind_is_feed(source.kind);
  cadence.live_listeners = ctx_.live_listeners.load();
  cadence.watch_lease_until_ms = ctx_.watch_lease_until_ms.load();
  cadence.now_ms = ctx_.wall_now();
  {
    auto live = co_await ctx_.live.lock();
    cadence.watching = position_watched(live->position, source.devId);
  }
  co_return gps_poll_pause(cadence);
}

boost::asio::awaitable<void> GpsPoller::pause(std::chrono::seconds delay) {
  if (delay <= std::chrono::seconds(0)) co_return;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, delay);
  while (co_await sleep_or_wake(timer, ctx_.gps_wake) == WaitOutcome::woken) {
    if (ctx_.gps_wake_requests.load() != wake_requests_seen_) co_return;
    // Only a live-position waiter: a failing source is not asked again before its back-off ends,
    // and one already at the watched pace keeps it. A feed that could be held but closed after
    // its fix (one that sends a cycle per connection) is asked again for the waiter at once.
    if (backing_off_ || ctx_.live_listeners.load() == 0) continue;
    if (delay > watched_pace_ || (holdable_ && !holding())) co_return;
  }
}

boost::asio::awaitable<void> poll_gps_source(std::shared_ptr<PositionContext> ctx) {
  LanHttpOptions options;
  options.timeout = gps_http_timeout;
  auto http = make_lan_http_client(options);
  if (!http) {
    log_line(fmt::format("gps: the position poll cannot start ({})", http.error()));
    co_return;
  }
  GpsPoller poller(*ctx, std::move(*http));
  for (;;) {
    const auto delay = co_await poller.poll_once();
    co_await poller.pause(delay);
  }
}

}  // namespace hub
