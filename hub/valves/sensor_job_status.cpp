#include "hub/valves/sensor_job_status.hpp"

namespace hub {

nlohmann::ordered_json write_sensor_job(const SensorJobStatus& job) {
  auto out = nlohmann::ordered_json::object();
  out["id"] = job.id;
  out["state"] = job.state;
  out["addedAt"] = job.added_at_ms;
  if (job.host) out["host"] = *job.host;
  if (job.wired_at_ms) out["wiredAt"] = *job.wired_at_ms;
  out["attempts"] = job.attempts;
  if (job.last_error) out["lastError"] = *job.last_error;
  if (!job.confirmed.empty()) out["confirmed"] = job.confirmed;
  out["bleOff"] = job.ble_off;
  out["bleDisabled"] = job.ble_disabled;
  return out;
}

}  // namespace hub
