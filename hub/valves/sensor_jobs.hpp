#pragma once

// The sensor wiring jobs: wires Shelly sensors with the webhooks they need.

#include <chrono>
#include <memory>

#include <boost/asio/awaitable.hpp>

namespace hub {

struct HubContext;

inline constexpr auto sensor_jobs_period = std::chrono::seconds(30);  // between passes

// Runs for the life of the run time; started once by the hub run.
boost::asio::awaitable<void> run_sensor_jobs(std::shared_ptr<HubContext> ctx);

}  // namespace hub
