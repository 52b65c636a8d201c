#pragma once

// How the local webhook receiver reads one request: the path and query of its target, the route
// and its methods, the LAN peer test, and the events a served request raises. Nothing here
// touches a socket, so any bytes a LAN peer sends can be read through it alone.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <boost/beast/http/status.hpp>
#include <boost/beast/http/verb.hpp>
#include <nlohmann/json.hpp>

namespace app::native {

// A webhook is a short request: its body (never read, only taken off the wire) may be at most
// 64 KiB.
inline constexpr std::size_t webhook_body_cap = 65'536;

// What the receiver does with a request: the answer's status (200 with "OK", else an empty body),
// the methods a 405 lists, and the events of a served request, "flood-alarm" first: a Shelly
// event raises it when it is a flood by the rule every program holds (common/alarm_events.hpp).
struct WebhookOutcome {
  boost::beast::http::status status = boost::beast::http::status::not_found;
  std::string_view allow;
  bool flood_alarm = false;
  std::optional<nlohmann::json> shelly_event;
};

// The outcome of `method` on the request target `target` ("/path?query") from the peer at
// `peer_ip`, which `peer_on_lan` says is a LAN peer.
WebhookOutcome route_webhook(boost::beast::http::verb method, std::string_view target, std::string_view peer_ip,
                             bool peer_on_lan);

// A query string read as application/x-www-form-urlencoded pairs: "+" is a space, escapes are
// decoded, bytes that are not UTF-8 become U+FFFD, and a repeated key keeps its last value.
std::map<std::string, std::string> decode_webhook_query(std::string_view query);

// The "shelly-local-event" payload: device, event, ip and vid, all texts.
nlohmann::json shelly_event_object(const std::map<std::string, std::string>& query, std::string_view peer_ip);

}  // namespace app::native
