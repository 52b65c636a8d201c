#pragma once

// The member-key sync: fetches the vessel's member keys when a reason is pending.

#include <chrono>
#include <memory>

#include <boost/asio/awaitable.hpp>

namespace hub {

struct HubContext;

inline constexpr auto key_sync_period = std::chrono::seconds(60);  // between passes

// Runs for the life of the run time; started once by the hub run.
boost::asio::awaitable<void> sync_member_keys(std::shared_ptr<HubContext> ctx);

}  // namespace hub
