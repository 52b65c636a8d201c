#pragma once

// Short builders of the router views and fixes that router tests compare against.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "hub/net/router_json.hpp"
#include "hub/position/nmea_fix.hpp"
#include "hub/routers/router_reading.hpp"

namespace testing_support {

inline hub::NmeaFix fix_at(double lat, double lon, std::optional<double> acc = std::nullopt) {
  hub::NmeaFix fix;
  fix.lat = lat;
  fix.lon = lon;
  fix.acc = acc;
  return fix;
}

inline hub::WanView wan_view(std::string kind, bool up, bool known, std::optional<std::string> ip = std::nullopt,
                             std::optional<std::uint64_t> uptime = std::nullopt) {
  hub::WanView view;
  view.wan = std::move(kind);
  view.up = up;
  view.upKnown = known;
  view.ip = std::move(ip);
  view.uptimeS = uptime;
  return view;
}

// "payload <compact JSON>" or "failure <sentence>", to compare an unwrapped answer in one step.
inline std::string unwrap_outcome(const hub::Unwrapped& got) {
  return got ? "payload " + got.payload->dump() : "failure " + got.failure;
}

inline std::string expected_outcome(const std::optional<std::string>& payload, const std::string& failure) {
  return payload ? "payload " + *payload : "failure " + failure;
}

}  // namespace testing_support
