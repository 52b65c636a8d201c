/*
 * Interprets Cradlepoint JSON without doing any I/O: it unwraps the answer envelope, then reads
 * WAN, modem, product, APN and GPS payloads into the hub's views. The readers share
 * wan_device_state and modem_devices, so a device's connection is judged the same way for the
 * uplink and the modem. Missing or unfamiliar fields give an empty or unknown result instead of a
 * guess. It also checks paths for reading and masks secrets in router JSON, which the unwrapping
 * uses for refusal reasons. Several functions return pointers into their argument, which must
 * outlive the result.
 */
#include "hub/routers/cradlepoint_readers.hpp"

#include "hub/core/numbers.hpp"
#include "hub/core/text.hpp"

namespace hub {

namespace {

constexpr std::string_view refused_request = "the router refused the request";

// Matched as parts of a lower-case member name, so entries must be lower case themselves.
constexpr std::string_view secret_words[] = {
    "password", "passwd",     "secret", "wpapsk",     "psk",    "private_key", "community",
    "token",    "shared_key", "pass",   "passphrase", "wepkey", "wep_key",     "auth_key",
};

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::optional<std::uint64_t> byte_count(const nlohmann::json& object, std::string_view name) {
  const auto value = json_number_member(object, {name});
  // Written as a negated comparison so that NaN is refused together with negative counts.
  if (!value || !(*value >= 0)) return std::nullopt;
  return saturating_cast<std::uint64_t>(*value);
}

// Compares without regard to case: "NoSIM" gives "missing". A text not listed here gives
// "unknown", not "ok".
std::string sim_state(const std::optional<std::string>& text) {
  if (!text) return "unknown";
  const auto lower = ascii_lower(*text);
  if (lower == "ok" || lower == "ready") return "ok";
  if (lower == "nosim" || lower == "absent" || lower == "missing" || lower == "sim absent") return "missing";
  if (lower == "locked" || lower == "pin locked" || lower == "sim locked") return "locked";
  return "unknown";
}

// Replaces every leaf but keeps the shape: ["a", null, 3] becomes mask, null, mask. A null stays,
// so an unset secret can still be told from a set one.
void mask_scalars(nlohmann::json& value) {
  if (value.is_structured()) {
    for (auto& element : value) mask_scalars(element);
  } else if (!value.is_null()) {
    value = secret_mask;
  }
}

}  // namespace

// On success the payload points into the answer, so the answer must stay alive while it is used. A
// non-empty failure sentence goes with a null payload.
Unwrapped unwrap_cradlepoint_answer(const nlohmann::json& answer) {
  if (!answer.is_object()) return {nullptr, "the router did not answer with JSON"};
  const auto* success = json_member(answer, "success");
  const auto* data = json_member(answer, "data");
  // Only a boolean false is a refusal; an envelope with no success member can still be accepted
  // for its data.
  if (success && success->is_boolean() && !success->get<bool>()) {
    const auto* reason = json_member(answer, "reason");
    if (!reason) reason = data;
    if (!reason || reason->is_null()) return {nullptr, std::string(refused_request)};
    if (reason->is_string()) {
      const auto text = trim_unicode(reason->get_ref<const std::string&>());
      return {nullptr, text.empty() ? std::string(refused_request) : std::string(text)};
    }
    // Works on a copy, and masks before dumping and shortening, so the cut is made on text that is
    // already masked.
    auto shown = *reason;
    redact_router_json(shown);
    const auto text = shown.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string placeholder(truncate_chars(text, cradlepoint_reason_chars));
    // The ellipsis appears only when something was cut off.
    if (placeholder.size() < text.size()) placeholder += "\u2026";
    return {nullptr, std::string(refused_request) + ": " + placeholder};
  }
  if (data) return {data, {}};
  // An answer such as {"success": true} without data is its own payload.
  if (success && success->is_boolean()) return {&answer, {}};
  return {nullptr, "unexpected response from the router"};
}

// Keeps three outcomes apart: a state that is missing, not text or not listed, such as
// "connecting", is undetermined and not down.
WanDeviceState wan_device_state(const nlohmann::json& device) {
  const auto* status = json_member(device, "status");
  const auto* state = status ? json_member(*status, "connection_state") : nullptr;
  if (!state || !state->is_string()) return WanDeviceState::undetermined;
  const auto text = ascii_lower(trim_unicode(state->get_ref<const std::string&>()));
  if (text == "connected") return WanDeviceState::connected;
  for (const std::string_view down :
       {"disconnected", "unconfigured", "unplugged", "error", "standby", "offline", "unavailable"}) {
    if (text == down) return WanDeviceState::down;
  }
  return WanDeviceState::undetermined;
}

std::optional<std::string> wan_device_ip(const nlohmann::json& device) {
  const auto* status = json_member(device, "status");
  const auto* ipinfo = status ? json_member(*status, "ipinfo") : nullptr;
  return ipinfo ? json_text_member(*ipinfo, {"ip_address"}) : std::nullopt;
}

// A device counts as a modem when its diagnostics object has at least one of four cellular
// members. The pointers lead into the payload, in its iteration order.
std::vector<const nlohmann::json*> modem_devices(const nlohmann::json& payload) {
  std::vector<const nlohmann::json*> devices;
  if (!payload.is_object()) return devices;
  for (const auto& device : payload) {
    const auto* diagnostics = json_member(device, "diagnostics");
    if (!diagnostics || !diagnostics->is_object()) continue;
    for (const auto name : {"CARRID", "RSRP", "HOMECARRID", "MDN"}) {
      // Stops at the first match, or a device with several of these members would be listed more
      // than once.
      if (json_member(*diagnostics, name)) {
        devices.push_back(&device);
        break;
      }
    }
  }
  return devices;
}

// Returns the first connected device in the payload's order, its kind taken from the name's
// prefix: "mdm-1" is lte, "wwan0" is repeater, and other names count as wired.
std::optional<WanView> read_wan_type(const nlohmann::json& payload) {
  if (!payload.is_object() || payload.empty()) return std::nullopt;
  bool all_down = true;
  for (const auto& [name, device] : payload.items()) {
    const auto state = wan_device_state(device);
    // One undetermined device is enough to keep the result from claiming that all are down; with
    // one "unplugged" and one "connecting", all_down is false.
    if (state == WanDeviceState::undetermined) all_down = false;
    if (state != WanDeviceState::connected) continue;
    const auto lower = ascii_lower(name);
    return uplink_up(lower.starts_with("mdm")    ? "lte"
                     : lower.starts_with("wwan") ? "repeater"
                                                 : "wired",
                     wan_device_ip(device));
  }
  return no_uplink(all_down);
}

std::optional<ModemView> read_cellular_diagnostics(const nlohmann::json& payload) {
  const auto devices = modem_devices(payload);
  if (devices.empty()) return std::nullopt;
  // The first modem stands in when none is connected, so its SIM and signal can still be shown.
  const nlohmann::json* chosen = devices.front();
  for (const auto* device : devices) {
    if (wan_device_state(*device) == WanDeviceState::connected) {
      chosen = device;
      break;
    }
  }
  // Dereferenced without a check because modem_devices lists only devices with a diagnostics
  // object.
  const auto& d = *json_member(*chosen, "diagnostics");
  ModemView view;
  view.sim = sim_state(json_text_member(d, {"PIN_STATUS", "SIM", "SIM_STATUS"}));
  view.carrier = json_text_member(d, {"CARRID", "HOMECARRID"});
  view.mode = json_text_member(d, {"SERDIS", "MODEMSYSMODE", "SRVC_TYPE"});
  view.rssi = json_number_member(d, {"DBM", "RSSI"});
  view.rsrp = json_number_member(d, {"RSRP"});
  view.rsrq = json_number_member(d, {"RSRQ"});
  view.sinr = json_number_member(d, {"SINR"});
  if (const auto* stats = json_member(*chosen, "stats")) {
    view.txBytes = byte_count(*stats, "out");
    view.rxBytes = byte_count(*stats, "in");
  }
  const auto state = wan_device_state(*chosen);
  // Left untouched when undetermined, so that doubt is not reported as disconnected.
  if (state != WanDeviceState::undetermined) view.connected = state == WanDeviceState::connected;
  view.ip = wan_device_ip(*chosen);
  return view;
}

// Joins the numeric parts that are present: 7, 2 and 40 give "7.2.40". A part that is absent adds
// no dot.
std::string version_from_parts(const nlohmann::json& firmware) {
  std::string version;
  for (const auto name : {"major_version", "minor_version", "patch_version"}) {
    const auto part = json_number_member(firmware, {name});
    if (!part) continue;
    if (!version.empty()) version += '.';
    version += std::to_string(saturating_cast<std::int64_t>(*part));
  }
  return version;
}

// Takes product and firmware either as objects or as plain text; a null firmware pointer leaves
// that field unset. A MAC address alone is not enough for a result.
std::optional<ModelView> read_product_info(const nlohmann::json& product, const nlohmann::json* firmware) {
  ModelView view;
  view.model = json_text_member(product, {"product_name"});
  if (!view.model) view.model = json_text(product);
  if (firmware) {
    if (firmware->is_object()) {
      // Without a major version the other parts are not used.
      if (json_number_member(*firmware, {"major_version"})) view.firmware = version_from_parts(*firmware);
    } else {
      view.firmware = json_text(*firmware);
    }
  }
  view.mac = json_text_member(product, {"mac0"});
  if (!view.model && !view.firmware) return std::nullopt;
  return view;
}

// A modem object adds 4, "uid|is|" adds 2 and "mdm" adds 1. As 4 exceeds 2 + 1, a rule with a
// modem object beats any rule without one. "uid|is|" alone, with neither of the others, gives
// none.
std::optional<int> cellular_rule_score(const nlohmann::json& rule) {
  const auto* trigger_member = json_member(rule, "trigger_string");
  const std::string trigger =
      trigger_member && trigger_member->is_string() ? trigger_member->get<std::string>() : std::string();
  const auto* modem = json_member(rule, "modem");
  const bool has_modem = modem && modem->is_object();
  const bool mdm = contains(trigger, "mdm");
  if (!has_modem && !mdm) return std::nullopt;
  return (has_modem ? 4 : 0) + (contains(trigger, "uid|is|") ? 2 : 0) + (mdm ? 1 : 0);
}

// Picks the rule with the highest score and returns its index along with the view, so the caller
// knows which array element was read.
std::optional<std::pair<std::size_t, ApnView>> read_apn_rule(const nlohmann::json& payload) {
  if (!payload.is_array()) return std::nullopt;
  std::optional<std::size_t> best;
  int best_score = 0;
  for (std::size_t i = 0; i < payload.size(); ++i) {
    const auto score = cellular_rule_score(payload[i]);
    // The strict comparison keeps the earlier rule on a tie: scores 1, 5, 5 choose index 1.
    if (score && (!best || *score > best_score)) {
      best = i;
      best_score = *score;
    }
  }
  if (!best) return std::nullopt;
  ApnView view;
  view.mode = "auto";
  const auto* modem = json_member(payload[*best], "modem");
  // A rule chosen by its trigger alone has no modem member, and is reported as "auto" without an
  // APN.
  if (!modem) return std::pair{*best, view};
  const auto manual = json_text_member(*modem, {"manual_apn"});
  if (const auto mode = json_text_member(*modem, {"apn_mode"})) {
    const auto lower = ascii_lower(*mode);
    if (lower == "manual") {
      // An explicit mode decides: a manual_apn left beside "auto" is not reported. Only when
      // apn_mode is absent does a manual_apn by itself mean manual.
      view.mode = "manual";
      view.apn = manual;
    } else if (lower != "auto" && lower != "default") {
      view.mode = lower;
    }
  } else if (manual) {
    view.mode = "manual";
    view.apn = manual;
  }
  return std::pair{*best, view};
}

// Looks for the fix at the top level first, then under data, so it accepts wrapped and unwrapped
// answers. A missing position gives unknown, because it does not prove that the router lacks GPS.
GpsSupport cradlepoint_gps_support(const nlohmann::json& payload) {
  const nlohmann::json* fix = json_member(payload, "fix");
  if (!fix) {
    if (const auto* data = json_member(payload, "data")) fix = json_member(*data, "fix");
  }
  if (fix && fix->is_object() && (json_member(*fix, "latitude") || json_member(*fix, "lat"))) return GpsSupport::yes;
  return GpsSupport::unknown;
}

// Returns the trimmed path, with a refusal set when a check fails. The prefixes end in a slash, so
// "/api/statusx" does not pass as a child of "/api/status".
CheckedPath check_read_path(std::string_view path) {
  const std::string trimmed(trim_unicode(path));
  CheckedPath checked{trimmed, std::nullopt};
  const std::string_view p = trimmed;
  if (!(p == "/api/status" || p == "/api/config" || p.starts_with("/api/status/") || p.starts_with("/api/config/"))) {
    checked.refusal = "read takes an /api/status/… or /api/config/… path";
  } else if (contains(p, "..") || contains(p, "//") || contains(p, "?") || contains(p, "#") || p.ends_with('/')) {
    checked.refusal = "that is not a plain path";
  } else {
    for (const char c : p) {
      // Spelled out as ASCII ranges, so the result does not depend on the locale. A percent sign
      // is refused too, which rules out encoded characters.
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                      c == '_' || c == '-' || c == '.';
      if (!ok) {
        checked.refusal = "a path is letters, digits, '/', '_', '-' and '.'";
        break;
      }
    }
  }
  return checked;
}

std::span<const std::string_view> secret_key_words() {
  return secret_words;
}

// A bare "key" must match the whole name, while the listed words match anywhere in it. "WPAPSK1"
// is masked for "psk", and so is "bypass" for "pass"; "public_key" is not.
bool is_secret_member_name(std::string_view name) {
  const auto lower = ascii_lower(name);
  if (lower == "key") return true;
  for (const auto word : secret_key_words()) {
    if (contains(lower, word)) return true;
  }
  return false;
}

// Changes the value in place, descending through arrays and ordinary members. Under a secret name
// the whole subtree is masked, whatever its inner names are.
void redact_router_json(nlohmann::json& value) {
  if (value.is_array()) {
    for (auto& element : value) redact_router_json(element);
    return;
  }
  if (!value.is_object()) return;
  for (auto& [name, member] : value.items()) {
    if (!is_secret_member_name(name)) {
      redact_router_json(member);
    } else if (!member.is_null()) {
      mask_scalars(member);
    }
  }
}

}  // namespace hub
