#include "hub/routers/router_reading.hpp"

#include "hub/api/status_view.hpp"

namespace hub {

nlohmann::ordered_json write_router_reading(const RouterReading& reading) {
  auto out = nlohmann::ordered_json::object();
  out["atMs"] = reading.atMs;
  if (reading.okAtMs) out["okAtMs"] = *reading.okAtMs;
  if (const auto support = gps_support_from_byte(reading.gps_support)) {
    write_tristate_member(out, "gpsSupported", support);
  }
  if (reading.error) out["error"] = *reading.error;
  return out;
}

}  // namespace hub
