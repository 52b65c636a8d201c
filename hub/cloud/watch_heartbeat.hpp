#pragma once

// The watch heartbeat: tells the cloud the hub is watching.

#include <chrono>
#include <memory>

#include <boost/asio/awaitable.hpp>

namespace hub {

struct CloudContext;

inline constexpr auto watch_heartbeat_period = std::chrono::seconds(60);  // between heartbeats

// Runs for the life of the run time; started once by the hub run.
boost::asio::awaitable<void> watch_heartbeat_loop(std::shared_ptr<CloudContext> ctx);

}  // namespace hub
