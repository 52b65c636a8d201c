#include "hub/sensors/sensor_jobs.hpp"

#include <optional>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "hub/core/async_sync.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/sensors/sensor_job_status.hpp"
#include "hub/sensors/sensors_context.hpp"
#include "hub/sensors/shelly_wiring.hpp"

namespace hub {

namespace {

// Drops the stored job once it has an outcome. Only the job that was worked on goes: a "wire"
// accepted meanwhile for the same id is a new job.
boost::asio::awaitable<void> remove_finished_job(SensorsContext& ctx, const SensorJob& job) {
  {
    auto held = co_await ctx.config_lock.lock();
    HubConfig config = load_hub_config(ctx.state_base);
    std::erase_if(config.sensor_jobs,
                  [&](const SensorJob& stored) { return stored.id == job.id && stored.addedAt == job.addedAt; });
    (void)save_hub_config(ctx.state_base, config);  // the status in the map is final anyway
  }
  request_checkin(ctx);
}

// Whether the map still holds this very job (same id and addedAt) in state "pending": a job
// cancelled or replaced while an attempt ran keeps what the route made of it.
bool still_pending(const std::map<std::string, SensorJobStatus>& map, const SensorJob& job) {
  const auto it = map.find(job.id);
  return it != map.end() && it->second.state == "pending" && it->second.added_at_ms == job.addedAt;
}

boost::asio::awaitable<void> work_on_job(SensorsContext& ctx, const LanHttpClient& client, const SensorJob& job) {
  {
    // A stored job without its pending status was cancelled after this pass loaded hub.json (or
    // is being accepted right now, and waits for the next pass).
    auto map = co_await ctx.live_sensor_jobs.read();
    if (!still_pending(*map, job)) co_return;
  }
  std::optional<SensorJobStatus> outcome;
  std::optional<std::string> pass_error;
  for (const auto& host : job.hosts) {
    auto result = co_await wire_shelly_sensor(host, ctx.wall_now(), client, job);
    if (auto* status = std::get_if<SensorJobStatus>(&result)) {
      outcome = std::move(*status);
      break;
    }
    if (auto* error = std::get_if<WiringError>(&result)) pass_error = std::move(error->text);
  }

  if (outcome) {
    log_line(fmt::format("sensors: {} - {} at {} ({} destination(s) verified{}){}", job.id, outcome->state,
                         outcome->host.value_or(""), outcome->confirmed.size(),
                         outcome->ble_disabled ? ", Bluetooth off" : "",
                         outcome->last_error ? fmt::format(" - {}", *outcome->last_error) : std::string()));
    // A job waiting for its password stays stored: a "wire" with the password replaces it, and a
    // restart tries it again.
    const bool finished = outcome->state != sensor_job_needs_password;
    bool stored = false;
    {
      auto map = co_await ctx.live_sensor_jobs.write();
      if (still_pending(*map, job)) {
        (*map)[job.id] = std::move(*outcome);
        stored = true;
      }
    }
    if (stored && finished) co_await remove_finished_job(ctx, job);
    if (stored && !finished) request_checkin(ctx);
    co_return;
  }

  std::optional<std::string> logged;
  {
    auto map = co_await ctx.live_sensor_jobs.write();
    if (!still_pending(*map, job)) co_return;
    SensorJobStatus& status = (*map)[job.id];
    ++status.attempts;
    if (pass_error != status.last_error) {
      if (pass_error) logged = fmt::format("sensors: {} - {}", job.id, *pass_error);
      status.last_error = pass_error;
    }
  }
  if (logged) log_line(*logged);
}

}  // namespace

bool hooks_use_hub_placeholder(const std::vector<DesiredHook>& hooks) {
  for (const auto& hook : hooks) {
    for (const auto& url : hook.urls) {
      if (url.find(hub_placeholder) != std::string::npos) return true;
    }
  }
  return false;
}

void fill_hub_placeholder(std::vector<DesiredHook>& hooks, std::string_view address) {
  for (auto& hook : hooks) {
    for (auto& url : hook.urls) {
      std::string filled;
      std::size_t from = 0;
      for (auto at = url.find(hub_placeholder); at != std::string::npos; at = url.find(hub_placeholder, from)) {
        filled.append(url, from, at - from);
        filled += address;
        from = at + hub_placeholder.size();
      }
      filled.append(url, from);
      url = std::move(filled);
    }
  }
}

void adopt_stored_sensor_jobs(std::map<std::string, SensorJobStatus>& statuses, const std::vector<SensorJob>& stored) {
  for (const auto& job : stored) {
    if (!statuses.contains(job.id)) statuses[job.id] = new_sensor_job(job);
  }
}

boost::asio::awaitable<void> run_sensor_jobs_pass(SensorsContext& ctx, const LanHttpClient& client) {
  const HubConfig config = load_hub_config(ctx.state_base);
  for (const auto& job : config.sensor_jobs) co_await work_on_job(ctx, client, job);
}

boost::asio::awaitable<void> run_sensor_jobs(std::shared_ptr<SensorsContext> ctx) {
  auto client = make_lan_http_client(LanHttpOptions{sensor_jobs_client_timeout});
  if (!client) {
    log_line(fmt::format("sensors: cannot build the HTTP client - sensor wiring is off: {}", client.error()));
    co_return;
  }
  for (;;) {
    co_await run_sensor_jobs_pass(*ctx, *client);
    co_await sleep_or_wake_for(sensor_jobs_period, ctx->sensor_jobs_wake);
  }
}

}  // namespace hub
