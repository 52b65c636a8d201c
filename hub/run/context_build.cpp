#include "hub/run/context_build.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "hub/core/hub_config.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/run/answer_steering.hpp"
#include "hub/sensors/alarm_journal.hpp"
#include "hub/sensors/sensor_jobs.hpp"

namespace hub {

void set_up_cloud_client(const HubContext& ctx) {
  if (auto tls = ctx.http.set_up_tls(); !tls) {
    log_line(fmt::format("hub: cannot build the cloud HTTP client: {}", tls.error()));
    std::_Exit(1);
  }
}

std::string new_boot_id() {
  // "hub_" and the start of a fresh version-4 UUID's hex form; the first 16 digits are the id.
  return new_hub_id().substr(4, 16);
}

std::shared_ptr<HubContext> build_hub_context(const std::filesystem::path& base, std::string api_base) {
  const HubConfig config = load_hub_config(base);
  const std::int64_t now_ms = system_wall_ms();

  auto ctx = std::make_shared<HubContext>();
  ctx->state_base = base;
  ctx->api_base = std::move(api_base);
  KeySyncState sync;
  sync.signature = checked_keys_signature(config.member_keys_sig);
  sync.last_sync_ms = now_ms;
  ctx->member_keys.unshared() = config.member_keys;
  adopt_stored_sensor_jobs(ctx->live_sensor_jobs.unshared(), config.sensor_jobs);
  ctx->key_sync.unshared() = std::move(sync);
  if (!config.web_ui_disabled) ctx->web_version.unshared() = installed_web_bundle(base);
  ctx->nonce_ping_secs = config.nonce_ping_secs;
  ctx->web_ui_disabled = config.web_ui_disabled;
  ctx->checkin_requested_ms = now_ms;
  ctx->started_at = std::chrono::steady_clock::now();
  // Its TLS context is made once the hub listens (set_up_cloud_client), or by its first request.
  ctx->http = make_deferred_cloud_http_client();
  ctx->boot_id = new_boot_id();
  install_cloud_hooks(*ctx);
  load_alarm_journal(*ctx);
  return ctx;
}

}  // namespace hub
