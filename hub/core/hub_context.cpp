/*
 * Builds the context that the running hub shares, and holds small helpers around it: names, times
 * and ids, two bounded queues and the wake-ups of waiting threads. build_hub_context loads the
 * configuration once, copies parts of it into the context and returns it after the HTTP client and
 * the cloud hooks are in place. The queue helpers append first and then give up other entries
 * before alarms; they take no lock themselves.
 */
#include "hub/core/hub_context.hpp"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "hub/core/hub_config.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/run/cloud_commands.hpp"

namespace hub {

std::string_view key_sync_reason_text(KeySyncReason reason) {
  switch (reason) {
    case KeySyncReason::boot:
      return "boot";
    case KeySyncReason::signature_changed:
      return "signature changed";
    case KeySyncReason::unknown_key:
      return "an unknown key at the LAN door";
    case KeySyncReason::daily_refresh:
      return "the daily safety refresh";
    case KeySyncReason::none:
      break;
  }
  return "none";
}

std::int64_t system_wall_ms() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // A clock set before 1970 counts as 0, so the result is never negative.
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

// Accepts exactly 64 lower-case hex digits. Anything else, an empty signature or upper-case digits
// included, gives none.
std::optional<std::string> checked_keys_signature(std::string_view signature) {
  if (signature.size() != 64) return std::nullopt;
  for (char c : signature) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return std::string(signature);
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
  ctx->key_sync.unshared() = std::move(sync);
  if (!config.web_ui_disabled) ctx->web_version.unshared() = installed_web_bundle(base);
  ctx->nonce_ping_secs = config.nonce_ping_secs;
  ctx->web_ui_disabled = config.web_ui_disabled;
  ctx->checkin_requested_ms = now_ms;
  ctx->started_at = std::chrono::steady_clock::now();
  auto http = make_cloud_http_client();
  if (!http) {
    log_line(fmt::format("hub: cannot build the cloud HTTP client: {}", http.error()));
    // _Exit runs no destructors and no exit handlers, so the reason is logged before it.
    std::_Exit(1);
  }
  ctx->http = std::move(*http);
  ctx->boot_id = new_boot_id();
  install_cloud_hooks(*ctx);
  return ctx;
}

bool is_report_alarm(std::string_view event) {
  return event == "anchor.motion" || event == "anchor.warn.motion" || event == "zone.motion" ||
         is_alarm_like_event(event);
}

// With a cap of 2, an alarm and sample 1 in the queue, adding sample 2 drops sample 1 and returns
// 1. If only alarms are left, the oldest goes.
std::size_t push_report_sample(std::deque<ReportItem>& queue, ReportItem item, std::size_t cap) {
  queue.push_back(std::move(item));
  std::size_t dropped = 0;
  while (queue.size() > cap) {
    // An alarm queued while the cloud is away must outlive the samples that follow it.
    auto victim =
        std::find_if(queue.begin(), queue.end(), [](const ReportItem& i) { return !is_report_alarm(i.event); });
    if (victim == queue.end()) victim = queue.begin();
    queue.erase(victim);
    ++dropped;
  }
  return dropped;
}

// Removes at most one entry per call, so the queue keeps to the cap only if it did before. When
// the queue is full of alarms, a new event that is no alarm is itself the one handed back.
std::optional<QueuedSensorEvent> push_flood_event(std::deque<QueuedSensorEvent>& queue, QueuedSensorEvent entry,
                                                  std::size_t cap) {
  queue.push_back(std::move(entry));
  if (queue.size() <= cap) return std::nullopt;
  auto victim = std::find_if(queue.begin(), queue.end(),
                             [](const QueuedSensorEvent& e) { return !is_alarm_event(e.event.event); });
  if (victim == queue.end()) victim = queue.begin();
  // Moved out first, because erase ends the life of the element.
  QueuedSensorEvent dropped = std::move(*victim);
  queue.erase(victim);
  return dropped;
}

void request_checkin(HubContext& ctx) {
  // The time is set before the notification, so that a woken thread finds the request.
  ctx.checkin_requested_ms = ctx.wall_now();
  ctx.checkin_wake.notify_one();
}

void wake_gps_poll(HubContext& ctx) {
  // The count also keeps a request that is made while no thread is waiting, when the notification
  // alone would be lost.
  ctx.gps_wake_requests.fetch_add(1);
  ctx.gps_wake.notify_one();
}

}  // namespace hub
