/*
 * Sets up a sensor's webhooks so that each event calls the URLs a job asks for, then reports what
 * the sensor really kept. wire_shelly_sensor checks the device's identity, updates or creates
 * hooks, lists them again to add dropped URLs, and lists them a third time to judge the outcome. A
 * refused change does not end the attempt, since the last list decides; a lost connection or a
 * sign-in problem does. The helpers below it compare hook lists with a job's wishes and do no I/O.
 */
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
    // The pointer leads into `hooks`, so the caller must keep that list alive and unchanged while
    // it uses the hook.
    if (e != hook.end() && e->is_string() && e->get_ref<const std::string&>() == event) return &hook;
  }
  return nullptr;
}

// The event and the hook's name are sent only on creation; the update call in wire_shelly_sensor
// sends just the id, the enable flag and the URLs.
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

// Whether an error the sensor answered a new hook with says that it has no room for one: its
// words, or a hook count at a cap (20 hooks, 10 on battery sensors).
bool says_hooks_full(const std::string& message, std::size_t hooks) {
  // Matches parts of words in any letter case: "No free slots" contains "slot", so it counts as
  // full whatever the number of hooks.
  const std::string words = ascii_lower(message);
  for (const char* word : {"slot", "full", "limit", "max"}) {
    if (words.find(word) != std::string::npos) return true;
  }
  // Exactly 10 or at least 20 counts as a cap. With 12 hooks, a sensor that allows more than 10
  // still has room, so only the wording could say otherwise.
  return hooks == 10 || hooks >= 20;
}

// What one call after the device check tells about the whole attempt: nothing (it went through,
// or the sensor refused only that call), or the end of it.
struct Stop {
  std::optional<WiringError> error;         // tried again on the next pass
  std::optional<SensorJobStatus> password;  // waits for the job's password
};

// An empty return does not mean success: a refused call gives one too, so the caller must still
// test the result before reading its value. When a Stop is returned, exactly one of its two
// members is set.
std::optional<Stop> stop_after(const RpcResult& result, const std::string& host, const SensorJob& job) {
  if (result) return std::nullopt;
  const RpcError& error = result.error();
  switch (error.kind) {
    case RpcFailure::refused:
      return std::nullopt;
    case RpcFailure::password_missing:
    case RpcFailure::password_refused: {
      // A password problem becomes a job status rather than a WiringError, because trying again
      // with the same job would fail the same way until it is wired with the right password.
      SensorJobStatus status = new_sensor_job(job);
      status.state = sensor_job_needs_password;
      status.host = host;
      status.last_error =
          error.kind == RpcFailure::password_missing
              ? "the sensor is locked with a password and the job has none — wire it again with its password"
              : "the sensor refused the password — wire it again with its password";
      return Stop{std::nullopt, std::move(status)};
    }
    case RpcFailure::sign_in_unknown:
      return Stop{WiringError{fmt::format("{} asked for a sign-in the hub cannot read: {}", host, error.text)},
                  std::nullopt};
    case RpcFailure::no_answer:
    case RpcFailure::not_sent:
      break;
  }
  return Stop{WiringError{fmt::format("{} answered as the device, then stopped answering: {}", host, error.text)},
              std::nullopt};
}

// Needs a Stop with one member set, as stop_after builds it; the error is read without a check
// when there is no password status.
WiringResult stopped(Stop stop) {
  if (stop.password) return std::move(*stop.password);
  return std::move(*stop.error);
}

// The "hooks" list of a Webhook.List result; a result without one gives an empty list.
Json hooks_of(const Json& result) {
  if (!result.is_object()) return Json::array();
  const auto hooks = result.find("hooks");
  if (hooks == result.end() || !hooks->is_array()) return Json::array();
  return *hooks;
}

// A call that changes the sensor's hooks; the first error it answers one with is kept in `refused`.
boost::asio::awaitable<std::optional<Stop>> change_hooks(const LanHttpClient& client, const std::string& host,
                                                         const SensorJob& job, std::string method, Json params,
                                                         std::optional<std::string>& refused) {
  // The client, host, job and `refused` are references into the caller's frame, so this coroutine
  // must be awaited before any of them goes away. The callers await it at once.
  const auto result = co_await shelly_rpc(client, host, std::move(method), std::move(params), job.password);
  // Later refusals do not replace the first.
  if (!result && result.error().kind == RpcFailure::refused && !refused) refused = result.error().text;
  co_return stop_after(result, host, job);
}

SensorJobStatus list_refused(const SensorJob& job, const std::string& host, const RpcError& error) {
  SensorJobStatus outcome = new_sensor_job(job);
  outcome.host = host;
  outcome.state = "failed";
  outcome.last_error = fmt::format("the sensor refused to list its hooks: {}", error.text);
  return outcome;
}

}  // namespace

bool device_id_matches(const Json& info, std::string_view id) {
  if (!info.is_object()) return false;
  const std::string wanted = ascii_lower(id);
  // Either member is enough. For the wanted id "shellyflood-a1b2c3d4e5f6", a MAC of
  // "A1:B2:C3:D4:E5:F6" becomes "a1b2c3d4e5f6", which ends the wanted id, so it matches. The other
  // direction lets a job that holds only "a1b2c3d4e5f6" match the device's full id.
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

// The URLs of `wanted` the device does not carry yet for its event.
std::vector<std::string> missing_hook_urls(const Json& hooks, const DesiredHook& wanted) {
  auto missing = missing_desired_hook(hooks, wanted);
  return missing ? std::move(missing->urls) : std::vector<std::string>{};
}

// The job's URLs come first, then those the hook already has and the job does not name, so an
// update does not drop destinations set by others. Wanted [a, b] with existing [b, c] gives [a, b,
// c]. Entries that are not strings are left out.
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

// The host is copied into the coroutine, but the client and the job are references that must
// outlive it. Nothing on the sensor is changed before its identity has been checked.
boost::asio::awaitable<WiringResult> wire_shelly_sensor(std::string host, std::int64_t now_ms,
                                                        const LanHttpClient& client, const SensorJob& job) {
  const std::string& password = job.password;
  const auto info = co_await shelly_rpc(client, host, "Shelly.GetDeviceInfo", Json::object(), password);
  // Any failure of this first call counts as no answer, an error reply included; stop_after is
  // used only once the device is known.
  if (!info) co_return WiringNoAnswer{};
  // Another device may have taken over the address, and it must not receive this job's hooks.
  if (!device_id_matches(*info, job.id)) co_return WiringError{fmt::format("{} answered as a different device", host)};

  // The first error the sensor answered a hook change with.
  std::optional<std::string> change_refused;

  // First sync: update the hook the sensor has for each event, or create it.
  const auto first_list = co_await shelly_rpc(client, host, "Webhook.List", Json::object(), password);
  if (auto stop = stop_after(first_list, host, job)) co_return stopped(std::move(*stop));
  // stop_after lets a refusal pass, so this test has to come before the list is read.
  if (!first_list) co_return list_refused(job, host, first_list.error());
  // A named copy, because `existing` points into it and is still used after the merged list is
  // built.
  const Json first = hooks_of(*first_list);
  for (const auto& wanted : job.hooks) {
    const Json* existing = hook_for_event(first, wanted.event);
    Json merged = existing ? merged_hook_urls(wanted, *existing) : Json(wanted.urls);
    std::optional<Stop> stop;
    // A hook listed without an id cannot be addressed by an update, so a new one is created with
    // the merged URLs.
    if (existing && existing->contains("id")) {
      Json params = Json::object();
      params["enable"] = true;
      params["id"] = (*existing)["id"];
      params["urls"] = std::move(merged);
      stop = co_await change_hooks(client, host, job, "Webhook.Update", std::move(params), change_refused);
    } else {
      stop = co_await change_hooks(client, host, job, "Webhook.Create", create_params(wanted.event, std::move(merged)),
                                   change_refused);
    }
    // A refused change is only noted in change_refused and the loop goes on with the next event.
    if (stop) co_return stopped(std::move(*stop));
  }

  // Second sync: a sensor that keeps fewer URLs per hook gets a hook of its own for each one it dropped.
  const auto second_list = co_await shelly_rpc(client, host, "Webhook.List", Json::object(), password);
  if (auto stop = stop_after(second_list, host, job)) co_return stopped(std::move(*stop));
  if (!second_list) co_return list_refused(job, host, second_list.error());
  const Json second = hooks_of(*second_list);
  for (const auto& wanted : job.hooks) {
    // If [a, b] was sent and the sensor kept only [a], this creates another hook for the same
    // event with just [b]. When everything was kept, the list is empty and no call is made.
    for (const auto& url : missing_hook_urls(second, wanted)) {
      if (auto stop = co_await change_hooks(client, host, job, "Webhook.Create",
                                            create_params(wanted.event, one_url(url)), change_refused)) {
        co_return stopped(std::move(*stop));
      }
    }
  }

  // Verification.
  const auto third_list = co_await shelly_rpc(client, host, "Webhook.List", Json::object(), password);
  if (auto stop = stop_after(third_list, host, job)) co_return stopped(std::move(*stop));
  if (!third_list) co_return list_refused(job, host, third_list.error());
  // The outcome rests on this list and not on the replies to the changes: a job whose change was
  // refused still ends as wired if every URL is present now.
  const Json third = hooks_of(*third_list);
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
    // With three different URLs of which one is missing, the message says that 2 of 3 were kept.
    const std::size_t kept = outcome.confirmed.size();
    const std::size_t all = kept + missing.size();
    outcome.state = "failed";
    // With no refusal on record, full slots are only a guess, and the text says "may". A refusal
    // is quoted, and is called a lack of room only when its words or the final hook count point to
    // that.
    if (!change_refused) {
      outcome.last_error = fmt::format("the sensor kept {} of {} destinations — its hook slots may be full", kept, all);
    } else if (says_hooks_full(*change_refused, third.size())) {
      outcome.last_error = fmt::format("the sensor's hook slots are full: it kept {} of {} destinations ({})", kept,
                                       all, *change_refused);
    } else {
      outcome.last_error =
          fmt::format("the sensor refused a hook: {} — it kept {} of {} destinations", *change_refused, kept, all);
    }
    co_return outcome;
  }
  outcome.state = "wired";
  outcome.wired_at_ms = now_ms;
  // Reached only when no hook is missing, so a failed job leaves Bluetooth as it was. From here on
  // the state stays "wired": a failed Bluetooth call only adds a note in last_error.
  if (job.bleOff) {
    const auto ble = co_await shelly_rpc(client, host, "BLE.SetConfig", ble_off_params(), password);
    if (ble) {
      // Comparing with Json(true) makes a value of another type simply unequal, where converting
      // it to bool would throw. The reboot's own result is dropped, so ble_disabled is set even if
      // the sensor goes down without replying.
      if (ble->is_object() && ble->contains("restart_required") && (*ble)["restart_required"] == Json(true)) {
        (void)co_await shelly_rpc(client, host, "Shelly.Reboot", Json::object(), password);
      }
      outcome.ble_disabled = true;
    } else {
      outcome.last_error = fmt::format("hooks verified; Bluetooth could not be switched off: {}", ble.error().text);
    }
  }
  co_return outcome;
}

// Gathers URLs from every hook of the event, not just the first, because the second sync can
// spread one event over several hooks. Order and duplicates stay as listed, and hooks or URLs of
// an unexpected shape are skipped.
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

// URLs are compared exactly. Wanted [a, b] with [a] present gives a hook for [b]; none is returned
// when nothing is missing, which includes a wanted hook without URLs.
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
