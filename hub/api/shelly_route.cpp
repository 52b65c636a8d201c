#include "hub/api/shelly_route.hpp"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <nlohmann/json.hpp>

#include "common/alarm_events.hpp"
#include "common/boat_lan.hpp"
#include "common/form_urlencoded.hpp"
#include "hub/api/api_reply.hpp"
#include "hub/api/json_replies.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/peer_log_limit.hpp"
#include "hub/core/text.hpp"
#include "hub/net/url_target.hpp"
#include "hub/sensors/sensor_event_task.hpp"
#include "hub/state/hub_context.hpp"
#include "hub/valves/valve_close.hpp"

namespace hub {

namespace asio = boost::asio;

namespace {

constexpr PeerLineKind refused_reports{"shelly: ", "refused report(s)"};

// A sensor that reports while its wiring job is pending is awake now: its address goes to the
// front of the job's hosts and the wiring task runs a pass at once.
asio::awaitable<void> wire_while_awake(HubContext& ctx, const SensorEvent& report, const asio::ip::address& peer) {
  const std::string id = ascii_lower(trim_unicode(report.device));
  {
    auto jobs = co_await ctx.live_sensor_jobs.read();
    const auto it = jobs->find(id);
    if (it == jobs->end() || it->second.state != "pending") co_return;
  }
  const std::string address = peer.to_string();
  // Only an address that can stand in a sensor's URL is kept (the hub listens on IPv4).
  if (is_lan_host_text(address)) {
    auto held = co_await ctx.config_lock.lock();
    HubConfig config = load_hub_config(ctx.state_base);
    const auto job = std::find_if(config.sensor_jobs.begin(), config.sensor_jobs.end(),
                                  [&](const SensorJob& stored) { return stored.id == id; });
    if (job != config.sensor_jobs.end()) {
      std::erase(job->hosts, address);
      job->hosts.insert(job->hosts.begin(), address);
      (void)save_hub_config(ctx.state_base, config);  // the wake-up still follows
    }
  }
  log_line(fmt::format("sensors: {} reported from {} - wiring it now while it is awake", id, address));
  ctx.sensor_jobs_wake.notify_one();
}

}  // namespace

SensorEvent parse_shelly_query(std::string_view query) {
  SensorEvent report;
  for (auto& [name, value] : common::form_pairs(query)) {
    if (name == "vid") {
      report.vid = std::move(value);
    } else if (name == "event") {
      report.event = std::move(value);
    } else if (name == "device") {
      report.device = std::move(value);
    } else if (name == "k") {
      report.k = std::move(value);
    } else if (name != "key" && !value.empty() && value != "null") {
      report.params.emplace_back(std::move(name), std::move(value));
    }
  }
  if (report.event.empty()) report.event = "sensor alert";
  if (report.device.empty()) report.device = "unknown";
  return report;
}

bool webhook_secret_matches(std::string_view presented, std::string_view stored) {
  // Digests of both are compared, so that neither the length nor the content of the secret shows
  // in the time the check takes.
  unsigned char a[SHA256_DIGEST_LENGTH];
  unsigned char b[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(presented.data()), presented.size(), a);
  SHA256(reinterpret_cast<const unsigned char*>(stored.data()), stored.size(), b);
  const bool same = CRYPTO_memcmp(a, b, sizeof a) == 0;
  return same && !stored.empty();
}

asio::awaitable<HttpResponse> route_shelly(std::shared_ptr<HubContext> ctx, const HttpRequest& request) {
  SensorEvent report = parse_shelly_query(request.query);
  const auto peer = common::unmapped_address(request.peer.address());
  // A refusal is what any peer can make the hub write, as fast as it likes and with text of its
  // own: held to a few lines a minute, with the peer's text cut.
  const auto refused = [&](std::string line) { ctx->peer_lines.note(refused_reports, peer_sender(peer), line); };
  if (!common::is_boat_lan_address(peer)) {
    refused(
        fmt::format("shelly: REFUSED a '{}' report from {} - that peer is not on a plausible vessel network: only "
                    "the boat LAN's ranges (private IPv4, 100.64.0.0/10, IPv6 link-local and unique-local) report.",
                    peer_text(report.event), peer.to_string()));
    co_return api_reply_response(api_error_reply(403, "not a local caller"));
  }
  const HubConfig config = load_hub_config(ctx->state_base);
  if (config.shelly_secret.empty()) {
    refused(
        fmt::format("shelly: REFUSED a '{}' report from {} - this hub holds no webhook secret. Set it in the app "
                    "(hub settings) or the local flood close CANNOT run.",
                    peer_text(report.event), peer_text(report.device)));
    co_return api_reply_response(api_error_reply(401, "this hub has no webhook secret configured"));
  }
  if (!webhook_secret_matches(report.k, config.shelly_secret)) {
    refused(fmt::format("shelly: refused a '{}' report from {} - wrong or missing k", peer_text(report.event),
                        peer_text(report.device)));
    co_return api_reply_response(api_error_reply(401, "missing or wrong webhook secret"));
  }
  if (!config.vid.empty() && !report.vid.empty() && config.vid != report.vid) {
    co_return api_reply_response(api_error_reply(404, "that vessel is not this hub's"));
  }
  const bool alarm = common::is_alarm_event(report.event);
  if (alarm) {
    log_line(fmt::format("shelly: FLOOD - '{}' from {} - closing every valve NOW", report.event, report.device));
  }
  const SensorEvent kept = report;
  // The closes go out at once; the answer waits until the report and the closes it asks for are
  // on disk, and is an error when they cannot be put there (the hub acts on it all the same).
  TakenReport taken = co_await take_sensor_report(*ctx, std::move(report), alarm);
  const bool changed = taken.changed;
  asio::co_spawn(co_await asio::this_coro::executor, sensor_event_task(ctx, std::move(taken)), asio::detached);
  std::expected<void, std::string> saved;
  if (changed) saved = co_await commit_alarms(*ctx);
  co_await wire_while_awake(*ctx, kept, peer);
  if (!saved) {
    co_return api_reply_response(api_error_reply(
        503,
        fmt::format("the hub could not put this report on its disk ({}) - it acts on it all the same; send it again",
                    saved.error())));
  }
  co_return api_reply_response(json_reply_value(nlohmann::json{{"ok", true}}));
}

}  // namespace hub
