/*
 * Builds the starting status of a sensor wiring job and writes a status as JSON for the API. The
 * status holds its confirmed URLs whole; secrets are blanked in the copy that goes into the JSON.
 * Blanking works on the raw query text and alters nothing but the values of secret-named
 * parameters.
 */
#include "hub/valves/sensor_job_status.hpp"

#include <array>

#include "hub/core/text.hpp"
#include "hub/valves/form_query.hpp"

namespace hub {

namespace {

bool secret_like(std::string_view name) {
  static constexpr std::array<std::string_view, 16> names = {
      "k",    "t",      "token",   "secret",       "password", "pass",      "pwd",    "key",
      "auth", "apikey", "api_key", "access_token", "sig",      "signature", "passwd", "credential"};
  // The whole name must match, in either case, so that short entries such as "k" do not catch
  // every name containing them.
  const std::string lower = ascii_lower(name);
  for (std::string_view n : names) {
    if (lower == n) return true;
  }
  return false;
}

}  // namespace

SensorJobStatus new_sensor_job(const SensorJob& job) {
  SensorJobStatus status;
  status.id = job.id;
  status.state = "pending";
  status.added_at_ms = job.addedAt;
  status.ble_off = job.bleOff;
  return status;
}

// For example "/a?token=abc&x=1#f" becomes "/a?token=[redacted]&x=1#f"; a URL without '?' comes
// back unchanged.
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
    // The name is decoded only for the comparison, so an escaped spelling still matches while the
    // output keeps the original text.
    if (eq != std::string_view::npos && secret_like(form_urldecode(pair.substr(0, eq)))) {
      out += pair.substr(0, eq + 1);
      out += "[redacted]";
    } else {
      out += pair;
    }
    if (end == std::string_view::npos) break;
    out.push_back('&');
    // After a trailing '&' start equals the query's length, which substr accepts and answers with
    // an empty last pair.
    start = end + 1;
  }
  if (fragment_at != std::string_view::npos) out += url.substr(fragment_at);
  return out;
}

nlohmann::ordered_json write_sensor_job(const SensorJobStatus& job) {
  auto out = nlohmann::ordered_json::object();
  out["id"] = job.id;
  out["state"] = job.state;
  out["addedAt"] = job.added_at_ms;
  if (job.host) out["host"] = *job.host;
  if (job.wired_at_ms) out["wiredAt"] = *job.wired_at_ms;
  out["attempts"] = job.attempts;
  if (job.last_error) out["lastError"] = *job.last_error;
  if (!job.confirmed.empty()) {
    auto confirmed = nlohmann::ordered_json::array();
    for (const auto& url : job.confirmed) confirmed.push_back(redact_url_secrets(url));
    out["confirmed"] = std::move(confirmed);
  }
  out["bleOff"] = job.ble_off;
  out["bleDisabled"] = job.ble_disabled;
  return out;
}

}  // namespace hub
