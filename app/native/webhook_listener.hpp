#pragma once

// The local webhook receiver: plain HTTP on TCP port 3030 of every IPv4 interface, where devices
// on the LAN raise flood alarms ("/api/webhook/flood") and Shelly sensors report their events
// ("/api/shelly"). Each served request becomes events for the page. A peer outside the LAN is
// closed at accept, before anything of it is read; so is a connection over the caps below, so
// that idle connections can never keep a flood alarm out or use up the app's descriptors.

#include <chrono>
#include <cstddef>

#include <boost/asio/awaitable.hpp>

#include "app/base/native_call.hpp"
#include "app/native/webhook_request.hpp"

namespace app::native {

inline constexpr unsigned short webhook_port = 3030;

// Connections served at once, in all and from one peer address; a sensor's webhook is one short
// request, so a few per device are plenty.
inline constexpr std::size_t webhook_connection_cap = 128;
inline constexpr std::size_t webhook_connections_per_peer = 16;
// A request's head must arrive within this time of the connection (or of the answer before it);
// its body, when there is one, within as long again.
inline constexpr std::chrono::seconds webhook_head_limit{5};

struct WebhookLimits {
  std::size_t connections = webhook_connection_cap;
  std::size_t per_peer = webhook_connections_per_peer;
  std::chrono::steady_clock::duration head_limit = webhook_head_limit;
};

// Serves until the process ends; ends at once, silently, when the port cannot be bound.
boost::asio::awaitable<void> webhook_listener(AppHandlePtr app, WebhookLimits limits = {});

}  // namespace app::native
