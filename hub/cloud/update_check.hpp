#pragma once

// The update check and web-app refresh.

#include <chrono>
#include <memory>

#include <boost/asio/awaitable.hpp>

namespace hub {

struct CloudContext;

inline constexpr auto update_check_period = std::chrono::hours(6);  // between release checks

// Runs for the life of the run time; started once by the hub run.
boost::asio::awaitable<void> update_check_loop(std::shared_ptr<CloudContext> ctx);

}  // namespace hub
