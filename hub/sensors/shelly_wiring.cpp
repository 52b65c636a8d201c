#include "hub/sensors/shelly_wiring.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "hub/core/text.hpp"
#include "hub/sensors/shelly_rpc.hpp"

namespace hub {

using Json = nlohmann::json;

namespace {

bool contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The first listed hook for the event, compared exactly.
const Json* hook_for_event(const Json& hooks, const std::string& event) {
  if (!hooks.is_array()) return nullptr;
  for (const auto& hook : hooks) {
    if (!hook.is_object()) continue;
    const auto e = hook.find("event");
    if (e != hook.end() && e->is_string() && e->get_ref<const std::string&>() == event) return &hook;
  }
  return nullptr;
}

Json create_params(const std::string& event, Json urls) {
  Json params = Json::object();
  params["cid"] = 0;
  params["enable"] = true;
  params["event"] = event;
  params["name"] = shelly_hook_name;
  params["urls"] = std::move(urls);
  return params;
}

// Built outside the coroutine: g++ 12 cannot keep a braced list in a coroutine frame.
Json ble_off_params() {
  return Json{{"config", {{"enable", false}, {"rpc", {{"enable", false}}}}}};
}

Json one_url(const std::string& url) {
  Json list = Json::array();
  list.push_back(url);
  return list;
}

}  // namespace

bool device_id_matches(const Json& info, std::string_view id) {
  if (!info.is_object()) return false;
  const std::string wanted = ascii_lower(id);
  for (const char* member : {"id", "mac"}) {
    const auto it = info.find(member);
    if (it == info.end() || !it->is_string()) continue;
    const std::string v = ascii_lower(it->get_ref<const std::string&>());
    std::string bare = v;
    std::erase(bare, ':');
    // An empty id or MAC would end every id: it names no device.
    if (bare.empty()) continue;
    if (v == wanted || wanted.ends_with(bare) || v.ends_with(wanted)) return true;
  }
  return false;
}

std::vector<std::string> missing_hook_urls(const Json& hooks, const DesiredHook& wanted) {
  const auto present = existing_hook_urls(hooks, wanted.event);
  std::vector<std::string> missing;
  for (const auto& url : wanted.urls) {
    if (!contains(present, url)) missing.push_back(url);
  }
  return missing;
}

Json merged_hook_urls(const DesiredHook& wanted, const Json& existing) {
  std::vector<std::string> merged = wanted.urls;
  const auto urls = existing.is_object() ? existing.find("urls") : existing.end();
  if (existing.is_object() && urls != existing.end() && urls->is_array()) {
    for (const auto& url : *urls) {
      if (url.is_string() && !contains(merged, url.get<std::string>())) merged.push_back(url.get<std::string>());
    }
  }
  return Json(merged);
}

boost::asio::awaitable<Json> list_webhooks(const LanHttpClient& client, const std::string& host,
                                           const std::string& password) {
  const auto result = co_await shelly_rpc(client, host, "Webhook.List", Json::object(), password);
  if (!result || !result->is_object()) co_return Json::array();
  const auto hooks = result->find("hooks");
  if (hooks == result->end() || !hooks->is_array()) co_return Json::array();
  co_return *hooks;
}

boost::asio::awaitable<WiringResult> wire_shelly_sensor(std::string host, std::int64_t now_ms,
                                                        const LanHttpClient& client, const SensorJob& job) {
  const std::string& password = job.password;
  const auto info = co_await shelly_rpc(client, host, "Shelly.GetDeviceInfo", Json::object(), password);
  if (!info) co_return WiringNoAnswer{};
  if (!device_id_matches(*info, job.id)) co_return WiringError{fmt::format("{} answered as a different device", host)};

  // First sync: update the hook the sensor has for each event, or create it.
  const Json first = co_await list_webhooks(client, host, password);
  for (const auto& wanted : job.hooks) {
    const Json* existing = hook_for_event(first, wanted.event);
    Json merged = existing ? merged_hook_urls(wanted, *existing) : Json(wanted.urls);
    if (existing && existing->contains("id")) {
      Json params = Json::object();
      params["enable"] = true;
      params["id"] = (*existing)["id"];
      params["urls"] = std::move(merged);
      (void)co_await shelly_rpc(client, host, "Webhook.Update", std::move(params), password);
    } else {
      (void)co_await shelly_rpc(client, host, "Webhook.Create", create_params(wanted.event, std::move(merged)),
                                password);
    }
  }

  // Second sync: a sensor that keeps fewer URLs per hook gets a hook of its own for each one it dropped.
  const Json second = co_await list_webhooks(client, host, password);
  for (const auto& wanted : job.hooks) {
    for (const auto& url : missing_hook_urls(second, wanted)) {
      (void)co_await shelly_rpc(client, host, "Webhook.Create", create_params(wanted.event, one_url(url)), password);
    }
  }

  // Verification.
  const Json third = co_await list_webhooks(client, host, password);
  std::vector<std::string> missing;
  for (const auto& wanted : job.hooks) {
    for (auto& url : missing_hook_urls(third, wanted)) missing.push_back(std::move(url));
  }
  SensorJobStatus outcome = new_sensor_job(job);
  outcome.host = host;
  for (const auto& wanted : job.hooks) {
    for (const auto& url : wanted.urls) {
      if (!contains(missing, url)) outcome.confirmed.push_back(url);
    }
  }
  if (!missing.empty()) {
    outcome.state = "failed";
    outcome.last_error = fmt::format("the sensor kept {} of {} destinations — its hook slots may be full",
                                     outcome.confirmed.size(), outcome.confirmed.size() + missing.size());
    co_return outcome;
  }
  outcome.state = "wired";
  outcome.wired_at_ms = now_ms;
  if (job.bleOff) {
    const auto ble = co_await shelly_rpc(client, host, "BLE.SetConfig", ble_off_params(), password);
    if (ble) {
      if (ble->is_object() && ble->contains("restart_required") && (*ble)["restart_required"] == Json(true)) {
        (void)co_await shelly_rpc(client, host, "Shelly.Reboot", Json::object(), password);
      }
      outcome.ble_disabled = true;
    } else {
      outcome.last_error = fmt::format("hooks verified; Bluetooth could not be switched off: {}", ble.error());
    }
  }
  co_return outcome;
}

std::vector<std::string> existing_hook_urls(const nlohmann::json& device_hooks, std::string_view event) {
  std::vector<std::string> urls;
  if (!device_hooks.is_array()) return urls;
  for (const auto& hook : device_hooks) {
    if (!hook.is_object()) continue;
    const auto e = hook.find("event");
    const auto u = hook.find("urls");
    if (e == hook.end() || !e->is_string() || e->get_ref<const std::string&>() != event) continue;
    if (u == hook.end() || !u->is_array()) continue;
    for (const auto& url : *u) {
      if (url.is_string()) urls.push_back(url.get<std::string>());
    }
  }
  return urls;
}

std::optional<DesiredHook> missing_desired_hook(const nlohmann::json& device_hooks, const DesiredHook& wanted) {
  const auto present = existing_hook_urls(device_hooks, wanted.event);
  DesiredHook missing{wanted.event, {}};
  for (const auto& url : wanted.urls) {
    if (std::find(present.begin(), present.end(), url) == present.end()) missing.urls.push_back(url);
  }
  if (missing.urls.empty()) return std::nullopt;
  return missing;
}

}  // namespace hub
