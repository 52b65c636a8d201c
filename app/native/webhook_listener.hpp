#pragma once

// The local webhook receiver: plain HTTP on TCP port 3030 of every IPv4 interface, where devices
// on the LAN raise flood alarms ("/api/webhook/flood") and Shelly sensors report their events
// ("/api/shelly"). Each served request becomes events for the page; peers outside the LAN get 403.

#include <map>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "app/base/native_call.hpp"

namespace app::native {

inline constexpr unsigned short webhook_port = 3030;

// Serves until the process ends; ends at once, silently, when the port cannot be bound.
boost::asio::awaitable<void> webhook_listener(AppHandlePtr app);

// A query string read as application/x-www-form-urlencoded pairs: "+" is a space, escapes are
// decoded, bytes that are not UTF-8 become U+FFFD, and a repeated key keeps its last value.
std::map<std::string, std::string> decode_webhook_query(std::string_view query);

// The "shelly-local-event" payload: device, event, ip and vid, all texts.
nlohmann::json shelly_event_object(const std::map<std::string, std::string>& query, std::string_view peer_ip);

// Whether a sensor's event name raises the flood alarm: it holds flood, leak or alarm in any case.
bool is_flood_event(std::string_view event);

}  // namespace app::native
