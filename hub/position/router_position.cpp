/*
 * Turns a router's JSON answer into a position fix, or into nothing. The object holding the
 * coordinates is found first, then the form of its latitude decides how both coordinates are read,
 * and the pair must pass the position check before a fix is built.
 */
#include "hub/position/router_position.hpp"

#include <cmath>

#include "hub/net/router_json.hpp"
#include "hub/position/fix_accuracy.hpp"
#include "hub/position/nmea.hpp"

namespace hub {

namespace {

// The object that holds the coordinates, whether the router's envelope is still around it or not.
const nlohmann::json& location_node(const nlohmann::json& answer) {
  // The deepest place wins: `data.fix`, then `fix`, then `data`, then the answer itself. The
  // reference returned points into `answer`.
  if (const auto* data = json_member(answer, "data")) {
    if (const auto* fix = json_member(*data, "fix")) return *fix;
  }
  if (const auto* fix = json_member(answer, "fix")) return *fix;
  if (const auto* data = json_member(answer, "data")) return *data;
  return answer;
}

double magnitude_or_zero(const nlohmann::json& value, std::string_view name) {
  const auto number = json_number_member(value, {name});
  return number ? std::fabs(*number) : 0.0;
}

}  // namespace

std::optional<double> dms_to_degrees(const nlohmann::json& value) {
  const auto degree = json_number_member(value, {"degree"});
  if (!degree) return std::nullopt;
  // The sign bit, not a comparison with 0, keeps -0 degrees 30 minutes at -0.5.
  const double sign = std::signbit(*degree) ? -1.0 : 1.0;
  return sign *
         (std::fabs(*degree) + magnitude_or_zero(value, "minute") / 60.0 + magnitude_or_zero(value, "second") / 3600.0);
}

std::optional<NmeaFix> read_location_json(const nlohmann::json& answer) {
  const nlohmann::json& node = location_node(answer);
  if (!node.is_object()) return std::nullopt;
  std::optional<double> lat, lon;
  const auto* latitude = json_member(node, "latitude");
  // The forms cannot be mixed: after an object latitude, a plain number as longitude has no
  // `degree` and gives no fix.
  if (latitude && latitude->is_object()) {
    lat = dms_to_degrees(*latitude);
    if (const auto* longitude = json_member(node, "longitude")) lon = dms_to_degrees(*longitude);
  } else {
    lat = json_number_member(node, {"latitude", "lat"});
    lon = json_number_member(node, {"longitude", "lon", "lng"});
  }
  if (!lat || !lon || !is_usable_position(*lat, *lon)) return std::nullopt;
  NmeaFix fix;
  fix.lat = *lat;
  fix.lon = *lon;
  fix.acc = reported_accuracy(json_number_member(node, {"accuracy"}));
  return fix;
}

}  // namespace hub
