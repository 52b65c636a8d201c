#pragma once

// The in-memory status of one sensor wiring job.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace hub {

struct SensorJobStatus {
  std::string id;
  std::string state;
  std::int64_t added_at_ms = 0;
  std::optional<std::int64_t> wired_at_ms;
  std::optional<std::string> host;
  std::uint32_t attempts = 0;
  std::optional<std::string> last_error;
  std::vector<std::string> confirmed;
  bool ble_off = false;
  bool ble_disabled = false;
};

// The job as the API shows it: host, wiredAt and lastError left out when none, confirmed when empty.
nlohmann::ordered_json write_sensor_job(const SensorJobStatus& job);

}  // namespace hub
