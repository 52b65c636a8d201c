/*
 * Turns sensor wiring requests into stored jobs and live statuses, and reports those statuses. A
 * wire call is parsed, checked by sensor_job_of_request without touching shared state, saved to
 * the configuration, and only then entered in ctx.live_sensor_jobs, after which the waiting side
 * is woken. Cancel and forget keep the same order, file first, so a failed save leaves the live
 * map as it was. The file is changed under ctx.config_lock, which is released before the live
 * map's own write guard is taken.
 */
#include "hub/api/sensor_routes.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "hub/api/json_replies.hpp"
#include "hub/api/status_snapshot.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/json_record.hpp"
#include "hub/core/text.hpp"
#include "hub/net/lan_addresses.hpp"
#include "hub/net/url_target.hpp"
#include "hub/sensors/sensor_job_status.hpp"
#include "hub/sensors/sensor_jobs.hpp"
#include "hub/state/hub_context.hpp"

namespace hub {

namespace {

std::unexpected<SensorReqError> refuse(std::uint16_t status, std::string text) {
  return std::unexpected(SensorReqError{status, std::move(text)});
}

// Formats the hosts for the log as ["a", "b"]. Dumping each one as JSON escapes quotes and control
// characters, and the replace handler substitutes invalid UTF-8 where the default would throw.
std::string hosts_text(const std::vector<std::string>& hosts) {
  std::string out = "[";
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (i != 0) out += ", ";
    out += nlohmann::json(hosts[i]).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return out + "]";
}

// Removes the stored jobs of the id under the configuration lock.
boost::asio::awaitable<std::expected<void, std::string>> remove_stored_jobs(HubContext& ctx, const std::string& id,
                                                                            const SensorJob* replacement) {
  // Held from the load to the save, so that another change made under this lock is not overwritten
  // with older data.
  auto held = co_await ctx.config_lock.lock();
  HubConfig config = load_hub_config(ctx.state_base);
  std::erase_if(config.sensor_jobs, [&](const SensorJob& job) { return job.id == id; });
  // Added after the erase, so the id ends up with exactly one job, placed last. A null replacement
  // makes this a plain removal.
  if (replacement) config.sensor_jobs.push_back(*replacement);
  co_return save_hub_config(ctx.state_base, config);
}

}  // namespace

bool is_dns_label(std::string_view text) {
  if (text.empty() || text.size() > 63 || text.front() == '-' || text.back() == '-') return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::expected<SensorJob, SensorReqError> sensor_job_of_request(const SensorReq& request, const std::string& id,
                                                               std::span<const std::string> lan_addresses,
                                                               std::int64_t now_ms) {
  std::vector<DesiredHook> hooks;
  for (const auto& hook : request.hooks) {
    // A hook lacking its event or all its URLs is dropped silently; the request fails only if none
    // remains.
    if (!hook.event.empty() && !hook.urls.empty()) hooks.push_back(hook);
  }
  if (hooks.empty()) return refuse(422, "at least one hook (event + urls) is required");
  if (hooks_use_hub_placeholder(hooks)) {
    if (!lan_addresses.empty()) {
      fill_hub_placeholder(hooks, lan_addresses.front());
    } else {
      // With no address to fill in, only the placeholder URLs go: a hook with one such URL and one
      // fixed URL keeps the fixed one. Hooks left without a URL are erased afterwards, and 409
      // follows if that was all of them.
      for (auto& hook : hooks) {
        std::erase_if(hook.urls, [](const std::string& url) { return url.find(hub_placeholder) != std::string::npos; });
      }
      std::erase_if(hooks, [](const DesiredHook& hook) { return hook.urls.empty(); });
      if (hooks.empty()) return refuse(409, "this hub has no LAN address to offer the sensor");
    }
  }
  std::vector<std::string> hosts;
  for (const auto& host : request.hosts) {
    const std::string trimmed(trim_unicode(host));
    if (trimmed.empty() || trimmed == "0.0.0.0") continue;
    // The host goes into the address of every call to the sensor.
    if (!is_lan_host_text(trimmed)) {
      return refuse(
          422, fmt::format("hosts must be host names or IPv4 addresses with an optional :port - '{}' is not", trimmed));
    }
    hosts.push_back(trimmed);
  }
  // Reached with an empty list or one whose entries were all skipped. An id of "shelly-1" then
  // gives the host "shelly-1.local". The label test applies only here, so with a usable host the
  // id may have another form.
  if (hosts.empty()) {
    if (!is_dns_label(id)) {
      return refuse(422,
                    "the id cannot be reached as {id}.local - it is not a valid DNS label; give the sensor's "
                    "address in hosts");
    }
    hosts.push_back(id + ".local");
  }
  SensorJob job;
  job.id = id;
  job.hosts = std::move(hosts);
  job.hooks = std::move(hooks);
  job.password = request.password.value_or("");
  // An absent bleOff counts as true; only an explicit false keeps it off.
  job.bleOff = request.bleOff.value_or(true);
  job.addedAt = now_ms;
  return job;
}

boost::asio::awaitable<ApiReply> sensors_get_endpoint(HubContext& ctx, const MemberIdentity&, const std::string&) {
  co_return json_reply_sensors(co_await snapshot_sensor_jobs(ctx));
}

boost::asio::awaitable<ApiReply> sensors_post_endpoint(HubContext& ctx, const MemberIdentity&,
                                                       const std::string& body) {
  const auto request = parse_json_body<SensorReq>(body);
  if (!request) co_return api_error_reply(422, fmt::format("invalid JSON body: {}", request.error()));
  // Lower-cased so that spellings differing only in ASCII case reach the same stored job and the
  // same key in the live map.
  const std::string id = ascii_lower(trim_unicode(request->id));
  if (id.empty()) co_return api_error_reply(422, "id (the Shelly device id) is required");
  const std::string action = ascii_lower(trim_unicode(request->action));

  // Both actions do the same, and an id that has no job still gets the ok reply.
  if (action == "cancel" || action == "forget") {
    if (auto saved = co_await remove_stored_jobs(ctx, id, nullptr); !saved) {
      co_return api_error_reply(500, saved.error());
    }
    {
      auto jobs = co_await ctx.live_sensor_jobs.write();
      jobs->erase(id);
    }
    co_return json_reply_value(nlohmann::json{{"ok", true}});
  }
  if (action != "wire") co_return api_error_reply(422, fmt::format("unknown action '{}'", action));

  // The hub's addresses are looked up only when some hook holds the placeholder, the one case in
  // which sensor_job_of_request reads them.
  const auto addresses = hooks_use_hub_placeholder(request->hooks) ? lan_ipv4_addresses() : std::vector<std::string>{};
  const auto job = sensor_job_of_request(*request, id, addresses, ctx.wall_now());
  if (!job) co_return api_error_reply(job.error().status, job.error().text);
  if (auto saved = co_await remove_stored_jobs(ctx, id, &*job); !saved) co_return api_error_reply(500, saved.error());
  const SensorJobStatus status = new_sensor_job(*job);
  {
    auto jobs = co_await ctx.live_sensor_jobs.write();
    (*jobs)[id] = status;
  }
  log_line(fmt::format("sensors: {} - wiring job accepted ({} hook(s), hosts {}, ble off {})", id, job->hooks.size(),
                       hosts_text(job->hosts), job->bleOff));
  // Notified after the map entry is in place and its guard released, so whoever wakes can find the
  // job at once.
  ctx.sensor_jobs_wake.notify_one();
  co_return json_reply_sensor_job(status);
}

}  // namespace hub
