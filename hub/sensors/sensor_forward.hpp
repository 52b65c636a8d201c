#pragma once

// The sensor event forwarder: every sensor report the hub passes on goes to the cloud's
// sensor-event call, one report per request, oldest first, from a bounded queue (when full, the
// oldest report that is not an alarm goes, by the report backlog's rule: see push_sensor_report,
// beside the queue in sensors_context.hpp). Every report but a measurement is also on disk (the
// alarm journal) until the cloud took it or it is dropped. A report the cloud refuses is dropped,
// but for an alarm refused for the hub's credentials (HTTP 401 or 403): that one stays at the head
// of the queue, and nothing is tried again until the vessel id, the webhook secret or the hub's
// token change. One that fails for a passing reason stays at the head of the queue for the next
// drain. At most one drain runs at a time.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "hub/core/hub_config.hpp"
#include "hub/sensors/sensor_events.hpp"

namespace hub {

struct SensorsContext;

inline constexpr auto sensor_forward_period = std::chrono::seconds(10);  // between tries while reports wait
inline constexpr std::uint32_t forward_log_every = 30;                   // retries logged once in so many

// The sensor-event call for one report: "{base}/api/shelly" with the query vid, device, event,
// the report's params, alarmId (a report of a flood: the flood's id) and k (the hub's webhook
// secret), form-urlencoded in that order; or the reason the report cannot be sent.
std::expected<std::string, std::string> shelly_forward_url(std::string_view api_base, const HubConfig& config,
                                                           const SensorEvent& event, std::string_view alarm_id = {});

// Drains the queue until it is empty or a try must be retried; failures are only logged.
boost::asio::awaitable<void> forward_sensor_event(SensorsContext& ctx);

// Whether a drain has something to try: a report is queued and the queue is not held for
// credentials the cloud refused.
boost::asio::awaitable<bool> sensor_forward_pending(SensorsContext& ctx);

// Runs for the life of the run time; started once by the hub run. While reports wait it tries
// every sensor_forward_period; while none does (or the queue is held) it sleeps until a report is
// queued (sensor_forward_wake).
boost::asio::awaitable<void> sensor_forward_loop(std::shared_ptr<SensorsContext> ctx);

}  // namespace hub
