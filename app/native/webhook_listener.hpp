#pragma once

// The local webhook receiver: plain HTTP on TCP port 3030 of every IPv4 interface, where devices
// on the LAN raise flood alarms ("/api/webhook/flood") and Shelly sensors report their events
// ("/api/shelly"). Each served request becomes events for the page. A peer outside the LAN is
// closed at accept, before anything of it is read. The connections of the others are shared by
// the admission rule that the hub's API keeps too: per address, per /24 of the LAN and for this
// computer's programs together; when a bound is met, a connection that is only holding its slot
// (a head slow to come, idle between requests, or its answer left unread) is closed to make room
// for the new one, and one just opened, whose head may be on its way, goes last. So no peer, nor
// every address of the LAN, nor programs on this computer can keep a flood alarm out or use up the
// app's descriptors.

#include <chrono>
#include <cstddef>

#include <boost/asio/awaitable.hpp>

#include "app/base/native_call.hpp"
#include "app/native/webhook_request.hpp"
#include "common/connection_admission.hpp"

namespace app::native {

inline constexpr unsigned short webhook_port = 3030;

// Connections served at once, in all, from one LAN address, from one /24 of the LAN, and from this
// computer's own addresses together (any program here may bind all of 127.0.0.0/8; no part of
// the app calls its own receiver). A sensor's webhook is one short request, so a few per device
// are plenty; the total is three times what all of a /24 may hold, and each connection costs a few
// kB. Peers outside the LAN never get a slot. The listener takes IPv4 alone; the /64 share is the
// rule's, should it ever take IPv6. The total is lowered to what the app's open-file limit leaves
// room for beside its other files.
inline constexpr common::AdmissionLimits webhook_connection_limits{
    .total = 768, .per_peer = 16, .per_ipv4_block = 256, .per_ipv6_block = 64, .outside_lan = 0, .this_machine = 32};
// A request's head must arrive within this time of the connection (or of the answer before it);
// its body, when there is one, within as long again, and its answer must leave within as long.
inline constexpr std::chrono::seconds webhook_head_limit{5};

struct WebhookLimits {
  common::AdmissionLimits connections = webhook_connection_limits;
  std::chrono::steady_clock::duration head_limit = webhook_head_limit;
};

// Serves until the process ends; ends at once, silently, when the port cannot be bound.
boost::asio::awaitable<void> webhook_listener(AppHandlePtr app, WebhookLimits limits = {});

}  // namespace app::native
