/*
 * Turns a JSON settings object into the anchor watch settings and puts them in force. A read ends
 * as unusable, as a disarm or as settings, and an unusable one leaves what is in force untouched.
 * The signature decides whether anything changed, and a real change is passed to the state of each
 * known device under the live lock. Logging and waking the waiting tasks follow once the lock is
 * released.
 */
#include "hub/position/anchor_settings.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "hub/core/hub_log.hpp"
#include "hub/core/numbers.hpp"
#include "hub/core/text.hpp"
#include "hub/position/position_context.hpp"
#include "hub/position/position_live.hpp"

namespace hub {

// Takes a number or a string holding one. A missing key, another type, unreadable text and a value
// that is not finite all come back as none, so callers handle one case.
std::optional<double> settings_number(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  std::optional<double> value;
  if (it->is_number()) {
    value = it->get<double>();
  } else if (it->is_string()) {
    value = parse_float(trim_unicode(it->get_ref<const std::string&>()));
  }
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

namespace {

struct Circle {
  double lat = 0;
  double lon = 0;
  double radius = 0;
};

// A watched circle is complete with its centre and a radius above 0.
std::optional<Circle> read_circle(const nlohmann::json& value, std::string_view lat_key, std::string_view lon_key,
                                  std::string_view radius_key) {
  const auto lat = settings_number(value, lat_key);
  const auto lon = settings_number(value, lon_key);
  const auto radius = settings_number(value, radius_key);
  // An incomplete circle is simply not armed; the other one may still be.
  if (!lat || !lon || !radius || !(*radius > 0)) return std::nullopt;
  return Circle{*lat, *lon, *radius};
}

}  // namespace

AnchorSettingsRead parse_anchor_settings(const nlohmann::json& value) {
  AnchorSettingsRead read;
  if (!value.is_object()) return read;

  const auto sig = settings_number(value, "sig");
  if (!sig || *sig < 0) return read;
  AnchorWatchSettings& s = read.settings;
  s.sig = saturating_cast<std::uint64_t>(*sig);
  // 0 means no settings in the watch state, so armed settings must not carry it.
  if (s.sig == 0) {
    read.outcome = AnchorSettingsOutcome::disarm;
    return read;
  }

  if (const auto circle = read_circle(value, "lat", "lon", "radiusM")) {
    s.anchor_armed = true;
    s.lat = circle->lat;
    s.lon = circle->lon;
    s.radiusM = circle->radius;
    // A negative or missing value becomes 0, which means no warn ring.
    s.warnM = std::max(settings_number(value, "warnM").value_or(0), 0.0);
  }
  if (const auto circle = read_circle(value, "zoneCy", "zoneCx", "zoneR")) {
    s.zone_armed = true;
    s.zoneCy = circle->lat;
    s.zoneCx = circle->lon;
    s.zoneR = circle->radius;
    const auto streak = settings_number(value, "zoneStreak");
    // Clamped before the cast, because converting a double outside the 32-bit range is undefined.
    // 0 becomes 1, 2.9 becomes 2, and a missing value gives 3.
    s.zoneStreak = streak ? static_cast<std::uint32_t>(std::clamp(*streak, 1.0, 4294967295.0)) : 3;
  }

  // Returns a fresh read because this one already holds a signature.
  if (!s.anchor_armed && !s.zone_armed) return AnchorSettingsRead{};

  const auto hb = settings_number(value, "hbSec");
  s.hbSec = hb ? saturating_cast<std::uint64_t>(std::max(*hb, 10.0)) : 60;
  const auto sample = settings_number(value, "sampleSec");
  // A value of 2 is raised to 5. The default of 30 lets a fix be 90 s old with the anchor armed,
  // three times this period.
  s.sampleSec = sample ? saturating_cast<std::uint64_t>(std::max(*sample, 5.0)) : 30;

  read.outcome = AnchorSettingsOutcome::settings;
  return read;
}

std::string watch_armed_line(const AnchorWatchSettings& s) {
  std::string line = fmt::format("watch: armed (sig {}", s.sig);
  if (s.anchor_armed) {
    line += fmt::format(", anchor radius {}m warn {}m", format_shortest(s.radiusM), format_shortest(s.warnM));
  }
  if (s.zone_armed) line += fmt::format(", zone radius {}m streak {}", format_shortest(s.zoneR), s.zoneStreak);
  line += ')';
  return line;
}

// The caller must hold the live lock. A returned line means the settings were replaced; none means
// nothing was touched.
std::optional<std::string> replace_watch_settings(PositionLiveState& live, const AnchorSettingsRead& read) {
  if (read.outcome == AnchorSettingsOutcome::unusable) return std::nullopt;
  std::optional<AnchorWatchSettings> next;
  if (read.outcome == AnchorSettingsOutcome::settings) next = read.settings;

  auto& current = live.watch_settings;
  if (!current && !next) return std::nullopt;
  // New settings always come with a new signature; the same one again is a repeat.
  if (current && next && current->sig == next->sig) return std::nullopt;

  std::string line = next ? watch_armed_line(*next) : std::string("watch: disarmed by cloud config");
  current = next;
  const bool anchor_armed = next && next->anchor_armed;
  const std::uint64_t sig = next ? next->sig : 0;
  // A signature of 0 makes states that were aligned to settings ask for a last sample.
  for (auto& [device, state] : live.watch_states) apply_watch_signature(state, anchor_armed, sig);
  return line;
}

// `read` is taken by value since the coroutine may be suspended while it waits for the lock, and a
// reference could outlive its object.
boost::asio::awaitable<void> apply_anchor_settings(PositionContext& ctx, AnchorSettingsRead read) {
  std::optional<std::string> line;
  {
    // The block ends the lock before the wakes below, so a woken task need not wait for this one
    // to let go.
    auto live = co_await ctx.live.lock();
    line = replace_watch_settings(live->position, read);
  }
  if (!line) co_return;  // nothing changed: no line, and both polls keep their pace
  log_line(*line);
  wake_gps_poll(ctx);
  ctx.router_wake.notify_one();
  ctx.watch_changed.bump();
}

}  // namespace hub
