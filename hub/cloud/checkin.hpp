#pragma once

// The check-in: sends the report batches and reads the cloud's answers.

#include <chrono>
#include <memory>

#include <boost/asio/awaitable.hpp>

namespace hub {

struct CloudContext;

inline constexpr auto checkin_period = std::chrono::seconds(60);  // between check-ins

// Runs for the life of the run time; started once by the hub run.
boost::asio::awaitable<void> checkin_loop(std::shared_ptr<CloudContext> ctx);

}  // namespace hub
