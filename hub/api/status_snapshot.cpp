/*
 * Gathers one status view from two sources: a single read of the hub's configuration and the live
 * state in the context. Both entry points end in status_of_read, one with a fresh read and the
 * other with a configuration just saved. That function takes the router and sensor snapshots
 * first, each under its own short lock, then fills in the plain members, and last reads the
 * remaining shared state under several locks at once.
 */
#include "hub/api/status_snapshot.hpp"

#include <algorithm>
#include <chrono>

#include "hub/state/hub_context.hpp"
#include "hub/version.hpp"

namespace hub {

boost::asio::awaitable<std::vector<RouterView>> snapshot_router_list(HubContext& ctx, const HubConfig& config) {
  std::vector<RouterView> views;
  views.reserve(config.routers.size());
  // Held for the whole loop, so all the views come from one state of the readings table.
  auto readings = co_await ctx.router_readings.read();
  for (const auto& router : config.routers) {
    const auto found = readings->find(router.id);
    views.push_back(router_view(router, found == readings->end() ? std::nullopt : std::optional(found->second)));
  }
  co_return views;
}

boost::asio::awaitable<std::vector<SensorJobStatus>> snapshot_sensor_jobs(HubContext& ctx) {
  std::vector<SensorJobStatus> jobs;
  {
    // The inner block ends the read lock before the sort, which works on the copy alone.
    auto table = co_await ctx.live_sensor_jobs.read();
    jobs.reserve(table->size());
    for (const auto& [id, job] : *table) jobs.push_back(job);
  }
  // Jobs added in the same millisecond keep the order the table gave them.
  std::stable_sort(jobs.begin(), jobs.end(),
                   [](const auto& a, const auto& b) { return a.added_at_ms > b.added_at_ms; });
  co_return jobs;
}

namespace {

// The members read under the context's locks, taken in this order and held until the view is
// complete, then released in reverse.
boost::asio::awaitable<void> add_shared_state(HubContext& ctx, const HubConfig& config, HubStatus& status) {
  auto keys = co_await ctx.member_keys.read();
  status.keysSynced = keys->size();
  status.capabilities = hub_capabilities(config.linktap);
  // Armed means that a secret is stored, since the webhook refuses every report without one.
  status.shellyIngestArmed = !config.shelly_secret.empty();
  auto update = co_await ctx.update_available.read();
  status.updateAvailable = *update;
  status.gps = gps_source_view(config.gps);
  auto web = co_await ctx.web_version.read();
  if (*web) status.webVersion = (*web)->version;
  status.webUiEnabled = !config.web_ui_disabled;
}

// The view over one read of the file, so that every member comes from the same version of it.
boost::asio::awaitable<HubStatus> status_of_read(HubContext& ctx, const ConfigFileRead& read) {
  // The reference parameter is not copied into the coroutine, so the caller must keep the read
  // alive until this finishes.
  const HubConfig& config = config_or_defaults(read);
  HubStatus status;
  status.routers = co_await snapshot_router_list(ctx, config);
  status.sensors = co_await snapshot_sensor_jobs(ctx);
  if (const auto* damage = config_damage(read)) status.configDamaged = damage->text;

  // Shows only that a token is stored, not the token.
  status.registered = !config.token.empty();
  status.hubId = config.hub_id;
  status.vid = config.vid;
  status.name = config.name;
  status.enabled = config.enabled;
  status.heartbeatSecs = config.heartbeat_secs;
  status.httpPort = config.http_port;
  status.version = hub_version;
  status.platform = build_platform;
  // The steady clock keeps changes of the wall clock out of the uptime. Clamping at zero comes
  // before the unsigned cast, which would turn -1 into a huge number.
  const auto up = std::chrono::steady_clock::now() - ctx.started_at;
  status.uptimeSecs = static_cast<std::uint64_t>(
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(up).count()));

  co_await add_shared_state(ctx, config, status);
  co_return status;
}

}  // namespace

boost::asio::awaitable<HubStatus> build_hub_status(HubContext& ctx) {
  // Stays in this coroutine's frame while the view is built from it.
  const auto read = read_hub_config_shared(ctx.state_base);
  co_return co_await status_of_read(ctx, *read);
}

boost::asio::awaitable<HubStatus> build_saved_hub_status(HubContext& ctx, HubConfig saved) {
  const ConfigFileRead read = std::move(saved);
  co_return co_await status_of_read(ctx, read);
}

}  // namespace hub
