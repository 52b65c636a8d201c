/*
 * Builds the status of a wiring job and turns it into JSON through a table of members. The
 * confirmed URLs take a detour through redact_url_secrets, so that the secrets in their queries do
 * not reach the output.
 */
#include "hub/sensors/sensor_job_status.hpp"

#include <array>

#include "common/form_urlencoded.hpp"
#include "hub/core/text.hpp"

namespace hub {

namespace {

// Compares the whole name without regard to letter case: "Token" matches, "token2" does not.
bool secret_like(std::string_view name) {
  static constexpr std::array<std::string_view, 16> names = {
      "k",    "t",      "token",   "secret",       "password", "pass",      "pwd",    "key",
      "auth", "apikey", "api_key", "access_token", "sig",      "signature", "passwd", "credential"};
  const std::string lower = ascii_lower(name);
  for (std::string_view n : names) {
    if (lower == n) return true;
  }
  return false;
}

// Left out while nothing is confirmed.
std::optional<nlohmann::ordered_json> write_confirmed(const SensorJobStatus& job) {
  if (job.confirmed.empty()) return std::nullopt;
  auto confirmed = nlohmann::ordered_json::array();
  for (const auto& url : job.confirmed) confirmed.push_back(redact_url_secrets(url));
  return confirmed;
}

using json::shown;
using json::when_present;

// Ties each field to its JSON name. A new field of SensorJobStatus needs a line here to be shown,
// and one that may hold a secret needs a function like write_confirmed.
constexpr json::MemberSpec sensor_job_status_members[] = {
    shown<&SensorJobStatus::id>("id"),
    shown<&SensorJobStatus::state>("state"),
    shown<&SensorJobStatus::added_at_ms>("addedAt"),
    when_present<&SensorJobStatus::host>("host"),
    when_present<&SensorJobStatus::wired_at_ms>("wiredAt"),
    shown<&SensorJobStatus::attempts>("attempts"),
    when_present<&SensorJobStatus::last_error>("lastError"),
    json::computed<&write_confirmed>("confirmed"),
    shown<&SensorJobStatus::ble_off>("bleOff"),
    shown<&SensorJobStatus::ble_disabled>("bleDisabled"),
};

constexpr json::RecordSpec sensor_job_status_spec{"SensorJobStatus", sensor_job_status_members, 0};

}  // namespace

const json::RecordSpec& record_spec(std::type_identity<SensorJobStatus>) {
  return sensor_job_status_spec;
}

SensorJobStatus new_sensor_job(const SensorJob& job) {
  SensorJobStatus status;
  status.id = job.id;
  // The wiring pass works on a job only while its status reads "pending" and added_at_ms equals
  // the stored addedAt, so both must be set exactly so.
  status.state = "pending";
  status.added_at_ms = job.addedAt;
  status.ble_off = job.bleOff;
  return status;
}

std::string redact_url_secrets(std::string_view url) {
  const auto query_at = url.find('?');
  if (query_at == std::string_view::npos) return std::string(url);
  const auto fragment_at = url.find('#', query_at);
  const std::string_view query = url.substr(
      query_at + 1, fragment_at == std::string_view::npos ? std::string_view::npos : fragment_at - query_at - 1);
  std::string out(url.substr(0, query_at + 1));
  std::size_t start = 0;
  for (;;) {
    const auto end = query.find('&', start);
    const std::string_view pair =
        query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const auto eq = pair.find('=');
    // The name is decoded for the test only, so "%6B=abc" counts as k yet keeps its spelling. A
    // pair without "=" has no value to hide and is copied whole.
    if (eq != std::string_view::npos && secret_like(common::form_urldecode(pair.substr(0, eq)))) {
      out += pair.substr(0, eq + 1);
      out += "[redacted]";
    } else {
      out += pair;
    }
    // Tested after the pair is written, so the last pair, even an empty one after a trailing "&",
    // is kept.
    if (end == std::string_view::npos) break;
    out.push_back('&');
    start = end + 1;
  }
  if (fragment_at != std::string_view::npos) out += url.substr(fragment_at);
  return out;
}

nlohmann::ordered_json write_sensor_job(const SensorJobStatus& job) {
  return to_ordered_json(job);
}

}  // namespace hub
