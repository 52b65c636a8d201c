/*
 * Turns router readings into ordered name/value lists and answers questions about such lists.
 * reading_params picks the builder for the kind of reading, and the builders append in a fixed
 * order, leaving out most values that are not known. mark_reading_unread later reworks a stored
 * list when a router cannot be read, and the uplink functions judge either form by `up`, `upSrc`
 * and `wan`. A name may occur twice in a list, and which pair counts depends on the function.
 */
#include "hub/routers/router_health.hpp"

#include <cmath>
#include <set>

#include "hub/core/numbers.hpp"
#include "hub/core/text.hpp"
#include "hub/version.hpp"

namespace hub {

namespace {

// Counted in characters, not bytes, with the closing "…" included.
constexpr std::size_t reason_chars = 60;

void add(HealthParams& params, std::string_view name, std::string value) {
  params.emplace_back(std::string(name), std::move(value));
}

void add_number(HealthParams& params, std::string_view name, const std::optional<double>& value) {
  if (value) add(params, name, health_number(*value));
}

void add_text(HealthParams& params, std::string_view name, const std::optional<std::string>& value) {
  if (value) add(params, name, *value);
}

std::string flag(bool value) {
  return value ? "1" : "0";
}

// `av` is added even when the model is unknown, so an identity list is never empty.
void add_identity(HealthParams& params, const std::optional<ModelView>& model) {
  if (model) {
    add_text(params, "model", model->model);
    add_text(params, "fw", model->firmware);
  }
  add(params, "av", health_agent());
}

// Searches from the back, so the later of two pairs with one name wins. The pointer leads into
// `params` and is good only while that list is unchanged.
const std::string* last_value(const HealthParams& params, std::string_view name) {
  for (auto it = params.rbegin(); it != params.rend(); ++it) {
    if (it->first == name) return &it->second;
  }
  return nullptr;
}

}  // namespace

std::string health_number(double value) {
  // A finite value is whole when floor leaves it as it is. Infinities also take the integer path
  // and saturate there; only NaN and fractions reach format_fixed. So 12.0 gives "12" and 12.34
  // gives "12.3".
  if (std::isfinite(value) ? value == std::floor(value) : !std::isnan(value)) {
    return std::to_string(saturating_cast<std::int64_t>(value));
  }
  return format_fixed(value, 1);
}

std::string health_agent() {
  return "hub-" + std::string(hub_version);
}

HealthParams cellular_params(const ModemView& modem, const std::optional<WanView>& wan,
                             const std::optional<ModelView>& model, std::uint64_t cellular_kb) {
  HealthParams params;
  // An unknown connection state is written as "0", the same as a modem that says it is not
  // connected.
  add(params, "up", flag(modem.connected.value_or(false)));
  add(params, "upSrc", "read");
  add_text(params, "mode", modem.mode);
  add_number(params, "rssi", modem.rssi);
  add_number(params, "rsrp", modem.rsrp);
  add_number(params, "sinr", modem.sinr);
  add_number(params, "rsrq", modem.rsrq);
  add_text(params, "carrier", modem.carrier);
  add(params, "sim", modem.sim);
  // Both counters are needed, as one alone would pass for the total.
  if (modem.txBytes && modem.rxBytes) {
    // Summed wide: two counters near the top of their range do not wrap.
    const auto total = static_cast<unsigned __int128>(*modem.txBytes) + *modem.rxBytes;
    // Shifting by 20 divides by 1,048,576 and rounds down: 1,048,575 + 1 bytes give 1, one byte
    // less gives 0. After the shift even the largest sum fits 64 bits.
    add(params, "dataMb", std::to_string(static_cast<std::uint64_t>(total >> 20)));
  }
  if (wan) add(params, "wan", wan->wan);
  // The modem's own address comes first; the WAN view's is used only when the modem gives none.
  if (modem.ip) {
    add(params, "ip", *modem.ip);
  } else if (wan) {
    add_text(params, "ip", wan->ip);
  }
  add_identity(params, model);
  if (cellular_kb != 0) add(params, "wanKb_cellular", std::to_string(cellular_kb));
  return params;
}

HealthParams dish_params(const DishView& dish, const WanView& wan, const std::optional<ModelView>& model) {
  HealthParams params;
  add(params, "up", flag(wan.up));
  add(params, "upSrc", "read");
  add(params, "wan", wan.wan);
  add_identity(params, model);
  if (dish.uptimeS) add(params, "uptime", std::to_string(*dish.uptimeS));
  add_text(params, "outage", dish.outage);
  add_number(params, "obstruction", dish.obstructionPct);
  // A known false is sent as "0"; only an unknown state leaves the name out.
  if (dish.obstructed) add(params, "obstructed", flag(*dish.obstructed));
  add_number(params, "latency", dish.latencyMs);
  add_number(params, "loss", dish.lossPct);
  add_number(params, "downMbps", dish.downMbps);
  add_number(params, "upMbps", dish.upMbps);
  add_number(params, "signal", dish.signalPct);
  if (dish.gpsSats) add(params, "sats", std::to_string(*dish.gpsSats));
  if (!dish.alerts.empty()) {
    std::string joined;
    for (const auto& alert : dish.alerts) {
      if (!joined.empty()) joined += ", ";
      joined += alert;
    }
    add(params, "alerts", std::move(joined));
  }
  return params;
}

HealthParams wan_params(const WanView& wan, const std::optional<ModelView>& model) {
  HealthParams params;
  add(params, "up", flag(wan.up));
  add(params, "upSrc", "read");
  add(params, "wan", wan.wan);
  add_text(params, "ip", wan.ip);
  if (wan.uptimeS) add(params, "uptime", std::to_string(*wan.uptimeS));
  add_identity(params, model);
  return params;
}

std::optional<HealthParams> reading_params(const RouterReading& reading) {
  HealthParams params;
  // The order matters: a modem decides the kind even if a dish view is there too. A dish needs its
  // WAN view because `up` and `wan` come from it, while a modem can do without.
  if (reading.modem) {
    params = cellular_params(*reading.modem, reading.wan, reading.probe);
  } else if (reading.dish && reading.wan) {
    params = dish_params(*reading.dish, *reading.wan, reading.probe);
  } else if (reading.wan) {
    params = wan_params(*reading.wan, reading.probe);
  } else {
    return std::nullopt;
  }
  // A fix time without a fix state is ignored, so `gpsFixAgeS` never stands without `gpsFix`.
  if (reading.gpsFixOk) {
    add(params, "gpsFix", flag(*reading.gpsFixOk));
    if (reading.fixAtMs) {
      // Widened before subtracting, so times far apart cannot overflow. A fix stamped later than
      // the reading gives 0, not a negative age; 60,500 ms gives 60.
      const auto age = static_cast<__int128>(reading.atMs) - *reading.fixAtMs;
      add(params, "gpsFixAgeS", std::to_string(age <= 0 ? 0 : static_cast<std::int64_t>(age / 1000)));
    }
  }
  return params;
}

HealthParams router_identity_params(const RouterReading& reading) {
  HealthParams params;
  add_identity(params, reading.probe);
  return params;
}

std::string short_reason(std::string_view error) {
  const auto trimmed = trim_unicode(error);
  // These three match whole texts, so they must stay in step with the wording of the errors. A
  // reworded error would be passed on as plain text.
  if (trimmed == "the router could not be reached at that address") return "unreachable";
  if (trimmed == "the router did not answer (timed out) — is the hub on the same network?") return "timeout";
  if (trimmed == "the device answered without an uplink state this hub can read") return "unreadable";
  if (char_count(trimmed) <= reason_chars) return std::string(trimmed);
  // 59 characters and the "…" make the 60.
  return std::string(truncate_chars(trimmed, reason_chars - 1)) + "…";
}

HealthParams mark_reading_unread(const std::optional<HealthParams>& last, std::string_view reason,
                                 const HealthParams& identity) {
  HealthParams base;
  for (const auto& pair : last ? *last : identity) {
    // The old mark and reason go, as new ones are added below. An `up` from the identity goes too:
    // without a stored list no state was ever read.
    if (pair.first == "reason" || pair.first == "upSrc" || (!last && pair.first == "up")) continue;
    base.push_back(pair);
  }
  // The new mark goes right behind the first `up`, where the fresh lists have it, or to the front
  // when there is no `up`.
  auto at = base.begin();
  for (auto it = base.begin(); it != base.end(); ++it) {
    if (it->first == "up") {
      at = it + 1;
      break;
    }
  }
  base.insert(at, {"upSrc", "unread"});
  if (const auto trimmed = trim_unicode(reason); !trimmed.empty()) add(base, "reason", std::string(trimmed));
  return base;
}

std::optional<UplinkDown> uplink_reported_down(const std::optional<HealthParams>& params,
                                               std::optional<std::int64_t> outage_ms) {
  if (!params || params->empty()) return std::nullopt;
  // In an unread list `up` is only the last known state, so it is no proof that the uplink is down
  // now.
  if (const auto* src = last_value(*params, "upSrc"); src && *src == "unread") return std::nullopt;
  const auto* up = last_value(*params, "up");
  if (!up || *up != "0") return std::nullopt;
  return UplinkDown{outage_ms};
}

bool uplink_changed(const std::optional<UplinkState>& previous, const HealthParams& params) {
  const auto current = uplink_from_params(params);
  if (!previous) return true;
  const auto differs = [](const std::optional<std::string>& now, const std::optional<std::string>& before) {
    // Only what the new list holds is compared. A value that vanished is no change, but one that
    // was unknown before is.
    return now && (!before || *before != *now);
  };
  return differs(current.up, previous->up) || differs(current.wan, previous->wan) ||
         differs(current.upSrc, previous->upSrc);
}

std::string_view uplink_state_word(const std::optional<HealthParams>& params) {
  if (!params) return "unread";
  if (const auto* src = last_value(*params, "upSrc"); src && *src == "unread") return "unread";
  bool any_up = false;
  for (const auto& [name, value] : *params) {
    if (name != "up") continue;
    // One "1" anywhere is enough here, whereas uplink_reported_down goes by the last `up`.
    if (value == "1") return "up";
    any_up = true;
  }
  return any_up ? "down" : "unread";
}

std::string uplink_wan_word(const std::optional<HealthParams>& params) {
  if (params) {
    for (const auto& [name, value] : *params) {
      if (name == "wan") return value;
    }
  }
  return "?";
}

bool spans_several_vendors(std::span<const std::string> vendors) {
  std::set<std::string_view> distinct;
  for (const auto& vendor : vendors) {
    const auto trimmed = trim_unicode(vendor);
    // Blank vendors do not count. Case does: "Peplink" and "peplink" are two.
    if (!trimmed.empty()) distinct.insert(trimmed);
  }
  return distinct.size() >= 2;
}

RouterFlags router_flag_list(std::span<const RouterPassOutcome> outcomes) {
  // All failures are gathered first, because whether one is held depends on the others.
  std::vector<std::string> failed;
  for (const auto& outcome : outcomes) {
    if (outcome.failed) failed.push_back(outcome.vendor);
  }
  RouterFlags flags;
  flags.spans = spans_several_vendors(failed);
  flags.process.reserve(outcomes.size());
  // One entry per outcome, in the same order. A success is processed even when the failures span
  // vendors.
  for (const auto& outcome : outcomes) flags.process.push_back(!(flags.spans && outcome.failed));
  return flags;
}

}  // namespace hub
