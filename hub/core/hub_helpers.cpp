/*
 * Turns configuration records, cloud answers and device answers into plain values. Each function
 * works on its arguments alone and returns a new value, so no call order or lock is needed here.
 * The JSON readers test a value's type before they convert it, because nlohmann's get throws on a
 * mismatch, and an unexpected shape becomes an empty or absent result. The hook functions build on
 * each other: missing_desired_hook asks existing_hook_urls what a device carries and keeps the
 * rest.
 */
#include "hub/core/hub_helpers.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "hub/core/text.hpp"

namespace hub {

std::string default_router_name(const std::optional<std::string>& name) {
  return name ? *name : std::string("Router");
}

// A text of white space alone comes back present but empty, so callers can still tell it from an
// absent one.
std::optional<std::string> trimmed_text(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string(trim_unicode(*text));
}

RouterConfig router_config_or_default(const std::optional<RouterConfig>& router) {
  return router ? *router : RouterConfig{};
}

std::vector<std::string> gps_device_ids(const HubConfig& config) {
  std::vector<std::string> ids;
  const auto& gps = config.gps;
  if (!gps.host.empty() && gps.enabled && !gps.devId.empty()) ids.push_back(gps.devId);
  for (const auto& router : config.routers) {
    if (!router.gpsEnabled || !router.enabled || router.gpsDevId.empty()) continue;
    // The linear search keeps the order of first appearance, which a sorted set would lose.
    if (std::find(ids.begin(), ids.end(), router.gpsDevId) == ids.end()) ids.push_back(router.gpsDevId);
  }
  return ids;
}

std::expected<void, std::string> cloud_status_ok(std::uint16_t status, std::string_view device_id) {
  if (status >= 200 && status <= 299) return {};
  return std::unexpected(fmt::format("REFUSED by the cloud: HTTP {} (device {})", status, device_id));
}

std::optional<std::map<std::string, CloudValveProfile>> read_valve_profiles(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto linktap = answer.find("linktap");
  if (linktap == answer.end()) return std::nullopt;
  std::map<std::string, CloudValveProfile> profiles;
  // From here on the answer did mention "linktap", so an unusable shape gives an empty map; none
  // is kept for an answer that says nothing about it.
  if (!linktap->is_object()) return profiles;
  const auto list = linktap->find("profiles");
  if (list == linktap->end() || !list->is_object()) return profiles;
  // nlohmann's object keeps its members in ascending byte order of their names, so a later name
  // that comes out the same after trimming and cutting replaces the earlier, as wanted.
  for (const auto& [name, value] : list->items()) {
    CloudValveProfile profile;
    if (value.is_object()) {
      // The unsigned test comes first because a value above the int64 range would turn negative in
      // the signed check. Negative numbers and fractions such as 1.5 leave the field unset.
      if (const auto d = value.find("durationSecs");
          d != value.end() && (d->is_number_unsigned() || (d->is_number_integer() && d->get<std::int64_t>() >= 0))) {
        profile.durationSecs = d->get<std::uint64_t>();
      }
      if (const auto v = value.find("volumeCapL"); v != value.end() && v->is_number()) {
        profile.volumeCapL = v->get<double>();
      }
      if (const auto a = value.find("autoRestart"); a != value.end() && a->is_boolean()) {
        profile.autoRestart = a->get<bool>();
      }
    }
    // Stored even when the value was no object: the valve is then listed with every field unset.
    profiles[std::string(truncate_chars(trim_unicode(name), valve_id_max_chars))] = profile;
  }
  return profiles;
}

std::vector<RouterPassOutcome> router_pass_outcomes(std::span<const RouterPollOutcome> outcomes,
                                                    std::span<const RouterConfig> routers) {
  std::vector<RouterPassOutcome> out;
  out.reserve(outcomes.size());
  for (const auto& outcome : outcomes) {
    // Guards the index below; the result can therefore be shorter than the outcomes.
    if (outcome.router >= routers.size()) continue;
    out.push_back({routers[outcome.router].vendor, outcome.error.has_value()});
  }
  return out;
}

bool not_a_measurement_event(std::string_view event) {
  constexpr std::string_view suffix = ".measurement";
  // Without this check the subtraction below would wrap around and substr would throw.
  if (event.size() < suffix.size()) return true;
  const auto tail = event.substr(event.size() - suffix.size());
  // Only the event's letters are lowered, since the suffix is lower case already; the range test
  // does not depend on the locale.
  return !std::equal(tail.begin(), tail.end(), suffix.begin(),
                     [](char a, char b) { return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b; });
}

bool key_counts_for_signature(const MemberKey& key) {
  if (key.key.empty()) return false;
  const auto& r = key.role;
  return r == "owner" || r == "admin" || r == "coowner" || r == "control" || r == "monitor" || r == "monitor_quiet";
}

std::vector<std::string> set_cookie_pairs(std::span<const std::string> set_cookie_values) {
  std::vector<std::string> pairs;
  for (const auto& value : set_cookie_values) {
    // The whole value is tested, so a control byte in an attribute after the first ";" drops the
    // pair too.
    const bool printable = std::all_of(value.begin(), value.end(), [](char c) {
      const auto b = static_cast<unsigned char>(c);
      return b == '\t' || (b >= 0x20 && b <= 0x7E);
    });
    if (!printable) continue;
    std::string_view pair(value);
    pair = pair.substr(0, pair.find(';'));
    const auto first = pair.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    // At least one other character exists here, so the backward search succeeds. For "\tbauth = x
    // \t" the first is at 1 and the last at 9, which gives the 9 characters "bauth = x"; inner
    // spaces stay.
    pair = pair.substr(first, pair.find_last_not_of(" \t") - first + 1);
    pairs.emplace_back(pair);
  }
  return pairs;
}

std::vector<std::string> existing_hook_urls(const nlohmann::json& device_hooks, std::string_view event) {
  std::vector<std::string> urls;
  if (!device_hooks.is_array()) return urls;
  for (const auto& hook : device_hooks) {
    if (!hook.is_object()) continue;
    const auto e = hook.find("event");
    const auto u = hook.find("urls");
    // The type test must precede get_ref, which throws for a value that is no string. Several
    // hooks for the same event all add their URLs.
    if (e == hook.end() || !e->is_string() || e->get_ref<const std::string&>() != event) continue;
    if (u == hook.end() || !u->is_array()) continue;
    for (const auto& url : *u) {
      if (url.is_string()) urls.push_back(url.get<std::string>());
    }
  }
  return urls;
}

std::vector<std::string> dev_name_texts(const nlohmann::json& dev_name) {
  std::vector<std::string> names;
  if (!dev_name.is_array()) return names;
  // Other values become empty texts instead of being skipped, so that each name keeps its position
  // in the array.
  for (const auto& element : dev_name) names.push_back(element.is_string() ? element.get<std::string>() : "");
  return names;
}

std::optional<DesiredHook> missing_desired_hook(const nlohmann::json& device_hooks, const DesiredHook& wanted) {
  const auto present = existing_hook_urls(device_hooks, wanted.event);
  DesiredHook missing{wanted.event, {}};
  for (const auto& url : wanted.urls) {
    // URLs are compared byte for byte, and one wanted twice but not present is listed twice.
    if (std::find(present.begin(), present.end(), url) == present.end()) missing.urls.push_back(url);
  }
  if (missing.urls.empty()) return std::nullopt;
  return missing;
}

}  // namespace hub
