#pragma once

// The sensor event forwarder: retries the queued sensor events.

#include <chrono>
#include <memory>

#include <boost/asio/awaitable.hpp>

namespace hub {

struct HubContext;

inline constexpr auto sensor_forward_period = std::chrono::seconds(30);  // between retries

// Runs for the life of the run time; started once by the hub run.
boost::asio::awaitable<void> sensor_forward_loop(std::shared_ptr<HubContext> ctx);

}  // namespace hub
