#include "hub/position/gps_poll.hpp"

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
  if (!gps_source_usable(source)) {
    memory_.forget();
    co_return co_await table_pause(source);
  }
  auto fix = co_await read_fix(source);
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
  co_await evaluate_anchor_watch(ctx_, source.devId, *fix);
  co_return co_await table_pause(source);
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
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, delay);
  while (co_await sleep_or_wake(timer, ctx_.gps_wake) == WaitOutcome::woken) {
    if (!backing_off_ || ctx_.gps_wake_requests.load() != wake_requests_seen_) co_return;
    // Only a live-position waiter: a failing source is not asked again before its back-off ends.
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
