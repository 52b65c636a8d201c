#pragma once

// The position source poll.

#include <chrono>
#include <memory>

#include <boost/asio/awaitable.hpp>

namespace hub {

struct HubContext;

inline constexpr auto gps_poll_period = std::chrono::seconds(5);  // between polls

// Runs for the life of the run time; started once by the hub run.
boost::asio::awaitable<void> poll_gps_source(std::shared_ptr<HubContext> ctx);

}  // namespace hub
