#pragma once

// The relay connection to the cloud, through which members reach the hub from anywhere.

#include <chrono>
#include <memory>

#include <boost/asio/awaitable.hpp>

namespace hub {

struct HubContext;

inline constexpr auto relay_period = std::chrono::seconds(30);  // between connection attempts

// Runs for the life of the run time; started once by the hub run.
boost::asio::awaitable<void> relay_loop(std::shared_ptr<HubContext> ctx);

}  // namespace hub
