/*
 * Turns a dish's typed status and device information into the figures and names of the hub's
 * views. The status conversion treats the optional parts of the answer one by one, so an unusable
 * figure leaves its own member absent and the rest filled. Most float figures go through one
 * shared step that widens, scales and rounds them, while the outage cause and the alerts are named
 * from fixed tables. No state is kept between calls, and the time an outage was first seen is left
 * unset here.
 */
#include "hub/routers/dish_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "hub/core/text.hpp"

namespace hub {
namespace {

// One decimal, halves away from zero, in double precision; a value that is not finite is absent.
std::optional<double> one_decimal(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // The product can overflow to infinity for a huge finite value, so the result is tested again.
  // 12.345678 becomes 123.45678, rounds to 123 and gives 12.3.
  const double rounded = std::round(value * 10) / 10;
  if (!std::isfinite(rounded)) return std::nullopt;
  return rounded;
}

// Dividing by 1'000'000 avoids the inexact factor 0.000001: 50'000 gives 0.05, which times 10 is
// 0.5 and rounds up to 0.1.
std::optional<double> scaled(const std::optional<float>& field, double factor, bool divide = false) {
  if (!field) return std::nullopt;
  const double value = static_cast<double>(*field);
  if (!std::isfinite(value)) return std::nullopt;
  return one_decimal(divide ? value / factor : value * factor);
}

std::optional<std::string> trimmed_non_empty(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto trimmed = trim_unicode(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// The position is the cause number minus one, so an entry inserted in the middle would rename the
// causes after it.
constexpr std::array<const char*, 14> cause_names = {
    "booting",    "stowed",      "thermal shutdown", "no schedule",       "no satellites",
    "obstructed", "no downlink", "no pings",         "actuator activity", "cable test",
    "sleeping",   "unknown",     "sky search",       "RF inhibited"};

}  // namespace

std::string dish_outage_cause_name(std::optional<std::int32_t> cause) {
  // The range is checked before the subtraction and the cast, so zero or a negative number cannot
  // become an index. Cause 3 reads index 2.
  if (!cause || *cause < 1 || *cause > static_cast<std::int32_t>(cause_names.size())) return "unknown";
  return cause_names[static_cast<std::size_t>(*cause - 1)];
}

DishView dish_status_view(const dish::DishGetStatusResponse& status) {
  DishView view;
  if (status.device_state) view.uptimeS = status.device_state->uptime_s;
  if (const auto& stats = status.obstruction_stats) {
    view.obstructionPct = scaled(stats->fraction_obstructed, 100);
    view.obstructed = stats->currently_obstructed;
  }
  if (const auto& outage = status.outage) {
    // The presence of the outage part alone marks an outage, even when it carries neither cause
    // nor duration.
    view.outage_active = true;
    view.outage = dish_outage_cause_name(outage->cause);
    view.outage_cause = outage->cause.value_or(0);
    // The division drops the fraction and brings even the largest unsigned value down to about
    // 1.8e13, which fits the signed type.
    if (outage->duration_ns) view.outage_duration_ms = static_cast<std::int64_t>(*outage->duration_ns / 1'000'000);
  }
  view.latencyMs = scaled(status.pop_ping_latency_ms, 1);
  view.lossPct = scaled(status.pop_ping_drop_rate, 100);
  view.downMbps = scaled(status.downlink_throughput_bps, 1'000'000, true);
  view.upMbps = scaled(status.uplink_throughput_bps, 1'000'000, true);
  // Infinity has to be turned away before the clamp, which would make it 1 and report 100 percent.
  if (status.signal_quality && std::isfinite(static_cast<double>(*status.signal_quality))) {
    const double clamped = std::min(std::max(static_cast<double>(*status.signal_quality), 0.0), 1.0);
    view.signalPct = one_decimal(clamped * 100);
  }
  if (const auto& alerts = status.alerts) {
    using A = dish::DishAlerts;
    // The order of this table is the order of the names in `alerts`.
    static constexpr std::pair<std::optional<bool> A::*, const char*> names[] = {
        {&A::motors_stuck, "motors stuck"},
        {&A::thermal_shutdown, "thermal shutdown"},
        {&A::thermal_throttle, "thermal throttle"},
        {&A::unexpected_location, "unexpected location"},
        {&A::mast_not_near_vertical, "mast not near vertical"},
        {&A::slow_ethernet_speeds, "slow ethernet"},
        {&A::install_pending, "install pending"},
        {&A::is_heating, "heating"},
        {&A::power_supply_thermal_throttle, "power supply thermal throttle"},
        {&A::is_power_save_idle, "power-save idle"},
        {&A::low_motor_current, "low motor current"},
        {&A::lower_signal_than_predicted, "lower signal than predicted"},
        {&A::slow_ethernet_speeds_100, "ethernet at 100 Mbps"},
        {&A::obstruction_map_reset, "obstruction map reset"},
        {&A::dish_water_detected, "water detected in the dish"},
        {&A::router_water_detected, "water detected in the router"},
        {&A::no_ethernet_link, "no ethernet link"},
    };
    for (const auto& [flag, name] : names) {
      // Comparing the optional with true skips an absent flag as well as a false one.
      if ((*alerts).*flag == true) view.alerts.emplace_back(name);
    }
  }
  view.stowRequested = status.stow_requested;
  if (status.gps_stats) {
    view.gpsValid = status.gps_stats->gps_valid;
    view.gpsSats = status.gps_stats->gps_sats;
  }
  return view;
}

ModelView dish_model_text(const dish::DeviceInfo& info) {
  ModelView view;
  const auto hardware = trimmed_non_empty(info.hardware_version);
  view.model = hardware ? "Starlink " + *hardware : std::string("Starlink");
  view.firmware = trimmed_non_empty(info.software_version);
  view.serial = trimmed_non_empty(info.id);
  return view;
}

}  // namespace hub
