#pragma once

// The update probation: keeps or rolls back a freshly installed release.

#include <chrono>
#include <memory>

#include <boost/asio/awaitable.hpp>

namespace hub {

struct HubContext;

inline constexpr auto update_probation_period = std::chrono::seconds(30);  // between probation checks

// Runs for the life of the run time; started once by the hub run.
boost::asio::awaitable<void> watch_update_probation(std::shared_ptr<HubContext> ctx);

}  // namespace hub
