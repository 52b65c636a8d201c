#pragma once

// The sensor wiring jobs. A job is stored in hub.json until it has an outcome, and has a status
// in the context's sensor-job map that members see. The long-lived task works through the
// pending jobs: on every pass it tries each one at each of its hosts with the wiring procedure
// until a host answers as the device, then records the outcome and drops the stored job. A job
// whose sensor wants a password it lacks or has wrong keeps its stored job and waits, in state
// "password", until the sensor route's "wire" replaces it with one that has the password (or a
// restart makes it pending again).

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "hub/core/config_records.hpp"
#include "hub/net/lan_http.hpp"
#include "hub/sensors/sensor_job_status.hpp"

namespace hub {

struct SensorsContext;

inline constexpr auto sensor_jobs_period = std::chrono::seconds(4);           // between passes
inline constexpr std::chrono::milliseconds sensor_jobs_client_timeout{4000};  // each call sets 3 s
inline constexpr std::string_view hub_placeholder = "__HUB__";

// Whether any URL of any hook holds "__HUB__" (case-sensitive).
bool hooks_use_hub_placeholder(const std::vector<DesiredHook>& hooks);

// Replaces every "__HUB__" in every URL with the address text.
void fill_hub_placeholder(std::vector<DesiredHook>& hooks, std::string_view address);

// One pass over the stored jobs with the task's client.
boost::asio::awaitable<void> run_sensor_jobs_pass(SensorsContext& ctx, const LanHttpClient& client);

// Adds a "pending" status for every stored job that has none (the first of a repeated id). The
// hub run does it while it builds the context, so that its first answers show the stored jobs.
void adopt_stored_sensor_jobs(std::map<std::string, SensorJobStatus>& statuses, const std::vector<SensorJob>& stored);

// Runs for the life of the run time; started once by the hub run, over a context that holds the
// stored jobs' statuses already.
boost::asio::awaitable<void> run_sensor_jobs(std::shared_ptr<SensorsContext> ctx);

}  // namespace hub
