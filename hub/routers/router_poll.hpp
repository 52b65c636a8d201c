#pragma once

// The managed-router poll.

#include <chrono>
#include <memory>

#include <boost/asio/awaitable.hpp>

namespace hub {

struct HubContext;

inline constexpr auto router_poll_period = std::chrono::seconds(30);  // between passes

// Runs for the life of the run time; started once by the hub run.
boost::asio::awaitable<void> poll_routers_loop(std::shared_ptr<HubContext> ctx);

}  // namespace hub
