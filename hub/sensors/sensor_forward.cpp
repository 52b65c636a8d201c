/*
 * Sends queued sensor reports to the cloud, one request at a time. The loop asks whether there is
 * something to try, sleeps one period and then drains. A drain copies the head entry under the
 * queue lock, sends it with that lock released, and takes the lock again to erase or keep the
 * entry as the verdict says. The drain lock spans the whole drain and also covers
 * forward_held_for, the credentials of the last hold. Where both locks are held, the drain lock is
 * taken first.
 */
#include "hub/sensors/sensor_forward.hpp"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <boost/url/parse.hpp>

#include "hub/cloud/cloud_http.hpp"
#include "hub/cloud/report_alarms.hpp"
#include "hub/core/async_sync.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/net/form_urlencoded.hpp"
#include "hub/sensors/sensors_context.hpp"

namespace hub {

namespace {

// Sent and drop take the entry off the queue and let the drain go on; retry and hold keep it and
// end the drain. Hold also stops later drains until the credentials differ.
enum class Verdict { sent, retry, drop, hold };

struct TryOutcome {
  Verdict verdict = Verdict::drop;
  std::string reason;
};

// Both halves are encoded, so an '&' or '=' inside a value cannot start a new pair.
void add_pair(std::string& query, std::string_view name, std::string_view value) {
  if (!query.empty()) query.push_back('&');
  query += form_urlencode(name);
  query.push_back('=');
  query += form_urlencode(value);
}

// What the cloud checks a forward by; a refusal holds the queue until it changes.
std::string forward_credentials(const HubConfig& config) {
  // The line breaks keep the fields apart: vid "ab" with secret "c" must not compare equal to vid
  // "a" with secret "bc".
  return fmt::format("{}\n{}\n{}", config.vid, config.shelly_secret, config.token);
}

// Makes one attempt and only judges it; the queue, the hold and the log are left to the caller,
// which keeps config and entry alive across the await.
boost::asio::awaitable<TryOutcome> try_forward(SensorsContext& ctx, const HubConfig& config,
                                               const QueuedSensorEvent& entry) {
  // This comes before any request, and the verdict is drop for alarms too.
  if (config.shelly_secret.empty() || config.vid.empty()) co_return TryOutcome{Verdict::drop, "no webhook secret"};
  auto url = shelly_forward_url(ctx.api_base, config, entry.event, entry.alarm_id);
  if (!url) co_return TryOutcome{Verdict::drop, url.error()};
  CloudHttpRequest request;
  request.method = "POST";
  request.url = std::move(*url);
  const auto answer = co_await ctx.http.send(std::move(request));
  if (!answer) co_return TryOutcome{Verdict::retry, fmt::format("failed to send: {}", answer.error())};
  const unsigned status = answer->status;
  if (status >= 200 && status <= 299) co_return TryOutcome{Verdict::sent, {}};
  if (status == 408 || status == 429 || status >= 500) {
    co_return TryOutcome{Verdict::retry, fmt::format("cloud answered HTTP {}", status)};
  }
  // Statuses from 500 up have returned above, so the cast to 16 bits loses nothing.
  const auto refused = cloud_status_ok(static_cast<std::uint16_t>(std::min(status, 65535u)), entry.event.device);
  const bool credentials = status == 401 || status == 403;
  // A 401 for "water_leak" gives hold; a 401 for "button.push", or a 404 for either, gives drop.
  co_return TryOutcome{credentials && is_report_alarm(entry.event.event) ? Verdict::hold : Verdict::drop,
                       refused ? std::string() : refused.error()};
}

// The entry a drain is trying: still queued unless a full queue dropped it meanwhile.
std::deque<QueuedSensorEvent>::iterator entry_sending(std::deque<QueuedSensorEvent>& queue) {
  return std::find_if(queue.begin(), queue.end(), [](const QueuedSensorEvent& e) { return e.sending; });
}

}  // namespace

std::expected<std::string, std::string> shelly_forward_url(std::string_view api_base, const HubConfig& config,
                                                           const SensorEvent& event, std::string_view alarm_id) {
  while (!api_base.empty() && api_base.back() == '/') api_base.remove_suffix(1);
  const std::string base = fmt::format("{}/api/shelly", api_base);
  // An empty api_base leaves "/api/shelly", which has no scheme and so fails here.
  if (!boost::urls::parse_uri(base)) return std::unexpected(std::string("bad worker url"));
  std::string query;
  add_pair(query, "vid", config.vid);
  add_pair(query, "device", event.device);
  add_pair(query, "event", event.event);
  for (const auto& [name, value] : event.params) add_pair(query, name, value);
  if (!alarm_id.empty()) add_pair(query, "alarmId", alarm_id);
  add_pair(query, "k", config.shelly_secret);
  return fmt::format("{}?{}", base, query);
}

boost::asio::awaitable<void> forward_sensor_event(SensorsContext& ctx) {
  auto draining = co_await ctx.sensor_forward_lock.lock();
  // Read once, after the lock is gained: every try of this drain uses the same credentials, and a
  // hold records exactly the ones that were refused.
  const HubConfig config = load_hub_config(ctx.state_base);
  const std::string credentials = forward_credentials(config);
  if (ctx.forward_held_for) {
    if (*ctx.forward_held_for == credentials) co_return;
    ctx.forward_held_for.reset();
    log_line("shelly: the hub's credentials changed - forwarding the held reports again");
  }
  bool left_disk = false;
  for (;;) {
    QueuedSensorEvent entry;
    {
      auto queue = co_await ctx.sensor_forward_queue.lock();
      if (queue->empty()) break;
      queue->front().sending = true;
      // A copy, because the queue may change while the request is under way.
      entry = queue->front();
    }
    ++entry.attempts;
    const TryOutcome outcome = co_await try_forward(ctx, config, entry);
    const SensorEvent& event = entry.event;
    const bool stays = outcome.verdict == Verdict::retry || outcome.verdict == Verdict::hold;
    {
      auto queue = co_await ctx.sensor_forward_queue.lock();
      // Found by its flag and not by position, since the head may be another entry by now. If it
      // is gone, there is nothing to update.
      const auto it = entry_sending(*queue);
      if (it != queue->end()) {
        if (stays) {
          it->sending = false;
          // The count was raised on the copy, so it must be written back or the next drain would
          // start from the old one.
          it->attempts = entry.attempts;
        } else {
          queue->erase(it);
          left_disk = left_disk || entry.durable;
        }
      }
    }
    switch (outcome.verdict) {
      case Verdict::sent:
        if (entry.attempts >= 2) {
          // Clamped at 0 in case the wall clock was set back; 12,400 ms is logged as 12 s.
          const std::int64_t late_s = std::max<std::int64_t>(ctx.wall_now() - entry.received_ms, 0) / 1000;
          log_line(fmt::format("shelly: forwarded '{}' from {} after {} attempt(s), {} s late", event.event,
                               event.device, entry.attempts, late_s));
        }
        continue;
      case Verdict::drop:
        log_line(fmt::format("shelly: forward of '{}' {} - dropped", event.event, outcome.reason));
        continue;
      case Verdict::hold:
        ctx.forward_held_for = credentials;
        log_line(
            fmt::format("shelly: forward of '{}' {} - kept, with every report behind it, until the hub's "
                        "credentials change",
                        event.event, outcome.reason));
        break;
      case Verdict::retry:
        // Logs attempts 1, 30, 60 and so on.
        if (entry.attempts == 1 || entry.attempts % forward_log_every == 0) {
          log_line(fmt::format("shelly: forward of '{}' {} - queued, will retry", event.event, outcome.reason));
        }
        break;  // later entries wait for the next drain
    }
    // Reached by hold and retry, whose break leaves only the switch; sent and drop use continue to
    // take the next entry.
    break;
  }
  if (left_disk) {
    // Off the disk too, so that a start does not send it again.
    const auto saved = co_await ctx.save_alarms();
    if (!saved) {
      const std::string line = fmt::format("alarms: could not put the floods and closes on disk: {}", saved.error());
      ctx.log_repeats.note(line, 1, [line](std::size_t) { return line; });
    }
  }
}

boost::asio::awaitable<bool> sensor_forward_pending(SensorsContext& ctx) {
  {
    auto queue = co_await ctx.sensor_forward_queue.lock();
    if (queue->empty()) co_return false;
  }
  // Waits for a running drain to end, as that drain may still set or clear the hold. The queue
  // lock is already released here, so the two locks are not taken in the opposite order to a
  // drain's.
  auto draining = co_await ctx.sensor_forward_lock.lock();
  co_return !ctx.forward_held_for || *ctx.forward_held_for != forward_credentials(load_hub_config(ctx.state_base));
}

// Holds the context by shared_ptr, so it stays alive as long as this coroutine does.
boost::asio::awaitable<void> sensor_forward_loop(std::shared_ptr<SensorsContext> ctx) {
  for (;;) {
    const bool pending = co_await sensor_forward_pending(*ctx);
    if (pending) {
      // The sleep comes before the drain, so this loop also waits one period before its first try.
      co_await sleep_for(sensor_forward_period);
      co_await forward_sensor_event(*ctx);
    } else {
      co_await ctx->sensor_forward_wake.wait();
    }
  }
}

}  // namespace hub
