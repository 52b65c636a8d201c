#pragma once

// The Shelly webhook: GET and POST /api/hub/shelly, called by the sensors the hub wired, with the
// report in the query and the hub's webhook secret in "k". No member key: the caller must be on the
// boat's LAN (common/boat_lan.hpp) and present the secret (compared in constant time; a hub without a
// secret refuses every report). An accepted report is handed to its own sensor event task, which
// closes the valves on an alarm; a sensor whose wiring job is pending is wired at once while it
// is awake.

#include <memory>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>

#include "hub/api/http_server.hpp"
#include "hub/sensors/sensor_events.hpp"

namespace hub {

struct HubContext;

// The query as a report: "vid", "event", "device" and "k" (the last of each), every other pair
// in order unless its value is empty or "null"; a pair named "key" is dropped.
SensorEvent parse_shelly_query(std::string_view query);

// Whether the secret presented is the stored one, in time that depends on neither; an empty
// stored secret matches nothing.
bool webhook_secret_matches(std::string_view presented, std::string_view stored);

boost::asio::awaitable<HttpResponse> route_shelly(std::shared_ptr<HubContext> ctx, const HttpRequest& request);

}  // namespace hub
