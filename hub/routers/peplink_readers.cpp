/*
 * Reads Peplink answers into the hub's views, without network access or stored state. Most readers
 * first step into the `response` member, then try several names for a value and leave it absent
 * when none fits. The uplink and modem readers share one ordered list of connections and one
 * judgement of link state, so they agree on which comes first and which is up. Envelope checks
 * stand apart: one finds the payload or a failure sentence, another tells a lost session from
 * other failures. Pointers handed out lead into the caller's JSON, which must outlive them.
 */
#include "hub/routers/peplink_readers.hpp"

#include <set>

#include "hub/core/numbers.hpp"
#include "hub/core/text.hpp"
#include "hub/net/set_cookie.hpp"
#include "hub/position/nmea.hpp"

namespace hub {

namespace {

// The payload inside an answer, or the value itself when it has no `response`.
const nlohmann::json& step_into_response(const nlohmann::json& value) {
  // Falling back to the value itself lets a reader take either a whole answer or a payload that
  // was already unwrapped.
  const auto* response = json_member(value, "response");
  return response ? *response : value;
}

// A string member trimmed and lower-cased; empty when absent or not a string.
std::string lowered_member(const nlohmann::json& object, std::string_view name) {
  const auto* member = json_member(object, name);
  if (!member || !member->is_string()) return {};
  return ascii_lower(trim_unicode(member->get_ref<const std::string&>()));
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::optional<bool> connected_from(PeplinkLinkState state) {
  if (state == PeplinkLinkState::Up) return true;
  if (state == PeplinkLinkState::Down) return false;
  return std::nullopt;
}

// Only these whole phrases count, in any ASCII case. Other wording gives "unknown" instead of a
// guess from part of the text.
std::string peplink_sim_state(const std::optional<std::string>& text) {
  if (!text) return "unknown";
  const auto lower = ascii_lower(*text);
  if (lower == "ready" || lower == "sim card is ready") return "ok";
  if (lower == "no sim" || lower == "no sim card detected") return "missing";
  if (lower == "locked" || lower == "sim card is locked") return "locked";
  return "unknown";
}

}  // namespace

// A null payload comes with a failure sentence, and a payload with an empty one. The payload
// points into `answer`, so the result must not be used after that JSON is gone.
Unwrapped unwrap_peplink_answer(const nlohmann::json& answer) {
  if (!answer.is_object()) return {nullptr, "the router did not answer with JSON"};
  const auto* stat = json_member(answer, "stat");
  if (stat && stat->is_string()) {
    const auto& text = stat->get_ref<const std::string&>();
    // The match is exact, so "OK" in capitals ends as an unexpected response. An accepted answer
    // without `response` is its own payload.
    if (text == "ok") return {&step_into_response(answer), {}};
    if (text == "fail") {
      auto message = json_text_member(answer, {"message"});
      return {nullptr, message ? std::move(*message) : "the router refused the request"};
    }
  }
  return {nullptr, "unexpected response from the router"};
}

// True means that a failed answer speaks of a lost session, by code 401 or by its message. Other
// failures give false, so they do not set off a new sign-in.
bool peplink_answer_status(const nlohmann::json& answer) {
  if (!answer.is_object()) return false;
  const auto* stat = json_member(answer, "stat");
  if (!stat || !stat->is_string() || stat->get_ref<const std::string&>() != "fail") return false;
  if (const auto code = json_number_member(answer, {"code"}); code && *code == 401.0) return true;
  const auto message = lowered_member(answer, "message");
  // The cut-off "unauthori" matches both the British and the American spelling. The message was
  // lower-cased beforehand, so capitals make no difference.
  return contains(message, "unauthori") || contains(message, "login") || contains(message, "session");
}

// Connections come in the router's own order first, then the remaining object members in key
// order. With members "1", "2" and "3" and an `order` of [2, 1, 2], the result is 2, 1, 3.
std::vector<const nlohmann::json*> peplink_wan_entries(const nlohmann::json& payload) {
  std::vector<const nlohmann::json*> entries;
  if (!payload.is_object()) return entries;
  std::set<std::string> taken;
  const auto take = [&](const std::string& name) {
    // The `taken` set keeps a connection from appearing twice, whether `order` repeats it or the
    // later sweep meets it again. A listed name without an object behind it is skipped.
    if (name == "order" || taken.contains(name)) return;
    const auto* member = json_member(payload, name);
    if (!member || !member->is_object()) return;
    taken.insert(name);
    entries.push_back(member);
  };
  if (const auto* order = json_member(payload, "order"); order && order->is_array()) {
    for (const auto& element : *order) {
      if (element.is_string()) {
        take(element.get<std::string>());
      } else if (element.is_number()) {
        // Member names are strings, so the number 2 is written out as "2" to find its entry.
        take(element.dump());
      }
    }
  }
  // This sweep picks up connections that `order` leaves out, and all of them when there is no such
  // array.
  for (const auto& [name, value] : payload.items()) take(name);
  return entries;
}

// Signs of a working link are tested first, so a green light outweighs a message such as
// "disabled", and a message starting with "connected" outweighs a red light.
PeplinkLinkState peplink_link_state(const nlohmann::json& entry) {
  const auto led = lowered_member(entry, "statusLed");
  const auto message = lowered_member(entry, "message");
  if (led == "green" || message.starts_with("connected")) return PeplinkLinkState::Up;
  if (led == "red") return PeplinkLinkState::Down;
  // Matching only the start allows for further text after the phrase. Wording outside the list,
  // such as "connecting", stays unknown and does not count as down.
  for (const std::string_view down : {"disconnected", "disconnecting", "disabled", "no cable", "cable detached"}) {
    if (message.starts_with(down)) return PeplinkLinkState::Down;
  }
  return PeplinkLinkState::Unknown;
}

std::optional<WanView> read_peplink_wan_type(const nlohmann::json& value) {
  const auto& payload = step_into_response(value);
  if (!payload.is_object()) return std::nullopt;
  const auto entries = peplink_wan_entries(payload);
  if (entries.empty()) return std::nullopt;
  // This holds only while each entry seen is clearly down. Two entries that are down give true,
  // but one down and one unknown give false.
  bool all_down = true;
  for (const auto* entry : entries) {
    const auto state = peplink_link_state(*entry);
    if (state == PeplinkLinkState::Unknown) all_down = false;
    if (state != PeplinkLinkState::Up) continue;
    const auto* type = json_member(*entry, "type");
    const auto kind = type && type->is_string() ? ascii_lower(type->get_ref<const std::string&>()) : std::string();
    // The first connection that is up decides the uplink. Its type is searched for parts of words,
    // cellular before wifi, and a missing or unlisted type counts as wired.
    auto view = uplink_up(contains(kind, "cellular") || contains(kind, "modem") ? "lte"
                          : contains(kind, "wifi")                              ? "repeater"
                                                                                : "wired",
                          json_text_member(*entry, {"ip"}));
    // A negative uptime is dropped before the conversion to an unsigned type, and the uplink is
    // still reported.
    if (const auto uptime = json_number_member(*entry, {"uptime"}); uptime && *uptime >= 0) {
      view.uptimeS = saturating_cast<std::uint64_t>(*uptime);
    }
    return view;
  }
  return no_uplink(all_down);
}

// The first entry with a `cellular` object is used even when its link is down, and later modems
// are not looked at.
std::optional<ModemView> read_peplink_cellular(const nlohmann::json& value) {
  const auto& payload = step_into_response(value);
  if (!payload.is_object()) return std::nullopt;
  for (const auto* entry : peplink_wan_entries(payload)) {
    const auto* cellular = json_member(*entry, "cellular");
    if (!cellular || !cellular->is_object()) continue;
    ModemView view;
    view.sim = peplink_sim_state(json_text_member(*cellular, {"simStatus", "sim"}));
    const nlohmann::json* signal = json_member(*cellular, "signal");
    // `signalLevel` is tried only when `signal` is absent. If the one found is not an object, the
    // figures are read from the cellular object itself.
    if (!signal) signal = json_member(*cellular, "signalLevel");
    if (signal && !signal->is_object()) signal = nullptr;
    // The choice is made for each figure separately, so `rssi` may come from the signal block and
    // `sinr` from the cellular object. A member present in the block decides, even if it does not
    // read as a number.
    const auto level = [&](std::string_view name) {
      if (signal && json_member(*signal, name)) return json_number_member(*signal, {name});
      return json_number_member(*cellular, {name});
    };
    view.rssi = level("rssi");
    view.rsrp = level("rsrp");
    view.rsrq = level("rsrq");
    view.sinr = level("sinr");
    view.carrier = json_text_member(*cellular, {"carrier", "operator"});
    view.mode = json_text_member(*cellular, {"dataTechnology", "network"});
    view.ip = json_text_member(*entry, {"ip"});
    view.connected = connected_from(peplink_link_state(*entry));
    return view;
  }
  return std::nullopt;
}

std::optional<ModelView> read_peplink_device_info(const nlohmann::json& value) {
  const auto& payload = step_into_response(value);
  if (!payload.is_object()) return std::nullopt;
  const nlohmann::json* facts = &payload;
  // The first of these members that is an object holds the facts; without one, they are looked for
  // directly in the payload.
  for (const auto name : {"device", "system", "info"}) {
    if (const auto* member = json_member(payload, name); member && member->is_object()) {
      facts = member;
      break;
    }
  }
  ModelView view;
  view.model = json_text_member(*facts, {"productName", "model"});
  view.firmware = json_text_member(*facts, {"firmwareVersion", "firmware"});
  view.mac = json_text_member(*facts, {"mac"});
  view.serial = json_text_member(*facts, {"serialNumber"});
  // A serial number alone does not make a usable identity, so such an answer gives no view.
  if (!view.model && !view.firmware && !view.mac) return std::nullopt;
  return view;
}

std::optional<std::string> read_peplink_firmware(const nlohmann::json& value) {
  const auto& payload = step_into_response(value);
  if (!payload.is_object()) return std::nullopt;
  for (const auto& [name, member] : payload.items()) {
    if (name == "order" || !member.is_object()) continue;
    const auto* in_use = json_member(member, "inUse");
    // Only the boolean true marks the firmware in use, not a string or a number. The search ends
    // at that entry, so if it has no version the result is absent.
    if (in_use && in_use->is_boolean() && in_use->get<bool>()) return json_text_member(member, {"version"});
  }
  return std::nullopt;
}

// The coordinates are sought in one place only: `location` inside `response`, else `response`
// itself, else a top-level `location`, else the answer. A top-level `location` is therefore
// ignored whenever `response` exists.
std::optional<NmeaFix> read_peplink_fix(const nlohmann::json& answer) {
  const nlohmann::json* node = &answer;
  const auto* response = json_member(answer, "response");
  if (const auto* location = response ? json_member(*response, "location") : nullptr) {
    node = location;
  } else if (response) {
    node = response;
  } else if (const auto* location = json_member(answer, "location")) {
    node = location;
  }
  if (!node->is_object()) return std::nullopt;
  const auto lat = json_number_member(*node, {"latitude", "lat"});
  const auto lon = json_number_member(*node, {"longitude", "lon", "lng"});
  if (!lat || !lon || !is_usable_position(*lat, *lon)) return std::nullopt;
  NmeaFix fix;
  fix.lat = *lat;
  fix.lon = *lon;
  // A missing or negative accuracy leaves only that member unset; the position is still returned.
  if (const auto acc = json_number_member(*node, {"accuracy"}); acc && *acc >= 0) fix.acc = *acc;
  return fix;
}

// The switch and the fix are read independently, so either may be absent. The fix reader gets the
// whole answer because it finds its own way into `response`.
std::pair<std::optional<bool>, std::optional<NmeaFix>> read_peplink_gps_state(const nlohmann::json& answer) {
  std::optional<bool> enabled;
  if (const auto* gps = json_member(step_into_response(answer), "gps"); gps && gps->is_boolean()) {
    enabled = gps->get<bool>();
  }
  return {enabled, read_peplink_fix(answer)};
}

// An accepted answer without a usable fix proves nothing about support, so it stays unknown. A
// refusal counts as no, unless it speaks of a lost session, which says nothing about GPS.
GpsSupport peplink_gps_support(const nlohmann::json& answer) {
  const auto* stat = json_member(answer, "stat");
  if (!stat || !stat->is_string()) return GpsSupport::unknown;
  const auto& text = stat->get_ref<const std::string&>();
  if (text == "ok") return read_peplink_fix(answer) ? GpsSupport::yes : GpsSupport::unknown;
  if (text == "fail") return peplink_answer_status(answer) ? GpsSupport::unknown : GpsSupport::no;
  return GpsSupport::unknown;
}

// The pairs are joined in the form of a Cookie request header, so a=1 and b=2 become "a=1; b=2".
// Without any pairs the text is empty.
std::string peplink_cookie_text(const std::vector<std::string_view>& set_cookie_values) {
  std::string cookie;
  for (const auto& pair : set_cookie_pairs(set_cookie_values)) {
    if (!cookie.empty()) cookie += "; ";
    cookie += pair;
  }
  return cookie;
}

}  // namespace hub
