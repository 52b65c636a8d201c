#pragma once

// The local webhook receiver: plain HTTP on TCP port 3030 of every IPv4 interface, where devices
// on the LAN raise flood alarms ("/api/webhook/flood") and Shelly sensors report their events
// ("/api/shelly"). Each served request becomes events for the page. A peer outside the LAN is
// closed at accept, before anything of it is read; so is a connection over the caps below, so
// that idle connections can never keep a flood alarm out or use up the app's descriptors.

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "app/base/native_call.hpp"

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

// A query string read as application/x-www-form-urlencoded pairs: "+" is a space, escapes are
// decoded, bytes that are not UTF-8 become U+FFFD, and a repeated key keeps its last value.
std::map<std::string, std::string> decode_webhook_query(std::string_view query);

// The "shelly-local-event" payload: device, event, ip and vid, all texts.
nlohmann::json shelly_event_object(const std::map<std::string, std::string>& query, std::string_view peer_ip);

// Whether a sensor's event name raises the flood alarm: it holds flood, leak or alarm in any case.
bool is_flood_event(std::string_view event);

}  // namespace app::native
