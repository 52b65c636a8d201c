#pragma once

// The in-memory status of one sensor wiring job, and its view.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "hub/core/config_records.hpp"
#include "hub/core/json_write.hpp"

namespace hub {

struct SensorJobStatus {
  std::string id;
  // "pending" (tried on every pass), "password" (the sensor wants a password the job lacks or has
  // wrong: waits for a "wire" that gives it), "wired" or "failed" (final).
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

// A fresh "pending" status of the job: id, addedAt and bleOff copied, nothing else set.
SensorJobStatus new_sensor_job(const SensorJob& job);

// The job as the API shows it: host, wiredAt and lastError left out when none, confirmed when
// empty. The password, hosts and hooks of a job never appear; the values of secret-like query
// pairs of the confirmed URLs are shown as "[redacted]".
const json::RecordSpec& record_spec(std::type_identity<SensorJobStatus>);
nlohmann::ordered_json write_sensor_job(const SensorJobStatus& job);

// The URL with the value of every query pair whose name is secret-like (k, t, token, secret,
// password, ... in any letter case) replaced by "[redacted]"; everything else as written.
std::string redact_url_secrets(std::string_view url);

}  // namespace hub
