#pragma once

// The LinkTap supervision: valve state, run plans and close supervision.

#include <chrono>
#include <memory>

#include <boost/asio/awaitable.hpp>

namespace hub {

struct HubContext;

inline constexpr auto linktap_supervision_period = std::chrono::seconds(30);  // between passes

// Runs for the life of the run time; started once by the hub run.
boost::asio::awaitable<void> linktap_loop(std::shared_ptr<HubContext> ctx);

}  // namespace hub
