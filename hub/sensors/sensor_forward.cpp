#include "hub/sensors/sensor_forward.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <boost/url/parse.hpp>

#include "hub/cloud/cloud_http.hpp"
#include "hub/core/async_sync.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/net/form_urlencoded.hpp"
#include "hub/sensors/sensors_context.hpp"

namespace hub {

namespace {

enum class Verdict { sent, retry, drop };

struct TryOutcome {
  Verdict verdict = Verdict::drop;
  std::string reason;
};

void add_pair(std::string& query, std::string_view name, std::string_view value) {
  if (!query.empty()) query.push_back('&');
  query += form_urlencode(name);
  query.push_back('=');
  query += form_urlencode(value);
}

boost::asio::awaitable<TryOutcome> try_forward(SensorsContext& ctx, const QueuedSensorEvent& entry) {
  const HubConfig config = load_hub_config(ctx.state_base);
  if (config.shelly_secret.empty() || config.vid.empty()) co_return TryOutcome{Verdict::drop, "no webhook secret"};
  auto url = shelly_forward_url(ctx.api_base, config, entry.event);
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
  const auto refused = cloud_status_ok(static_cast<std::uint16_t>(std::min(status, 65535u)), entry.event.device);
  co_return TryOutcome{Verdict::drop, refused ? std::string() : refused.error()};
}

}  // namespace

std::expected<std::string, std::string> shelly_forward_url(std::string_view api_base, const HubConfig& config,
                                                           const SensorEvent& event) {
  while (!api_base.empty() && api_base.back() == '/') api_base.remove_suffix(1);
  const std::string base = fmt::format("{}/api/shelly", api_base);
  if (!boost::urls::parse_uri(base)) return std::unexpected(std::string("bad worker url"));
  std::string query;
  add_pair(query, "vid", config.vid);
  add_pair(query, "device", event.device);
  add_pair(query, "event", event.event);
  for (const auto& [name, value] : event.params) add_pair(query, name, value);
  add_pair(query, "k", config.shelly_secret);
  return fmt::format("{}?{}", base, query);
}

boost::asio::awaitable<void> forward_sensor_event(SensorsContext& ctx) {
  auto draining = co_await ctx.sensor_forward_lock.lock();
  for (;;) {
    std::optional<QueuedSensorEvent> entry;
    {
      auto queue = co_await ctx.sensor_forward_queue.lock();
      if (queue->empty()) co_return;
      entry = std::move(queue->front());
      queue->pop_front();
    }
    ++entry->attempts;
    const TryOutcome outcome = co_await try_forward(ctx, *entry);
    const SensorEvent& event = entry->event;
    switch (outcome.verdict) {
      case Verdict::sent:
        if (entry->attempts >= 2) {
          const std::int64_t late_s = std::max<std::int64_t>(ctx.wall_now() - entry->received_ms, 0) / 1000;
          log_line(fmt::format("shelly: forwarded '{}' from {} after {} attempt(s), {} s late", event.event,
                               event.device, entry->attempts, late_s));
        }
        break;
      case Verdict::drop:
        log_line(fmt::format("shelly: forward of '{}' {} - dropped", event.event, outcome.reason));
        break;
      case Verdict::retry: {
        if (entry->attempts == 1 || entry->attempts % forward_log_every == 0) {
          log_line(fmt::format("shelly: forward of '{}' {} - queued, will retry", event.event, outcome.reason));
        }
        auto queue = co_await ctx.sensor_forward_queue.lock();
        queue->push_front(std::move(*entry));
        co_return;  // later entries wait for the next drain
      }
    }
  }
}

boost::asio::awaitable<void> sensor_forward_loop(std::shared_ptr<SensorsContext> ctx) {
  for (;;) {
    co_await sleep_for(sensor_forward_period);
    bool waiting = false;
    {
      auto queue = co_await ctx->sensor_forward_queue.lock();
      waiting = !queue->empty();
    }
    if (waiting) co_await forward_sensor_event(*ctx);
  }
}

}  // namespace hub
