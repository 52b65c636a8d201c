#pragma once

// The local webhook receiver: plain HTTP on TCP port 3030 of every IPv4 interface, where devices
// on the LAN raise flood alarms ("/api/webhook/flood") and Shelly sensors report their events
// ("/api/shelly"). Each served request becomes events for the page; peers outside the LAN get 403.

#include <boost/asio/awaitable.hpp>

#include "app/base/native_call.hpp"
#include "app/native/webhook_request.hpp"

namespace app::native {

inline constexpr unsigned short webhook_port = 3030;

// Serves until the process ends; ends at once, silently, when the port cannot be bound.
boost::asio::awaitable<void> webhook_listener(AppHandlePtr app);

}  // namespace app::native
