#pragma once

// The one implementation of the keyed endpoints, reached by local keyed routes after the key
// check and by relayed calls with the caller from the call frame. Both get the same reply, and
// both are built from the one table of endpoints, so no path is spelled twice.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "hub/api/api_reply.hpp"
#include "hub/api/http_server.hpp"
#include "hub/api/member_keys.hpp"

namespace hub {

struct HubContext;

// One keyed endpoint: applies its own role gate, reads its body and does the work.
using EndpointHandler =
    std::function<boost::asio::awaitable<ApiReply>(HubContext&, const MemberIdentity&, const std::string& body)>;

struct HubEndpoint {
  std::string method;  // "GET" or "POST"
  std::string path;
  RouteBody body;  // what the local route does with a request body; a relayed call brings its own
  EndpointHandler handler;
};

// The hub endpoints (status, logs, config, token, clear, update, refresh, watch).
std::vector<HubEndpoint> hub_endpoint_rows();
// The device endpoints (valve, GPS source, NMEA discovery, routers, sensors).
std::vector<HubEndpoint> device_endpoint_rows();

// Every keyed endpoint, the hub's and the devices', in the order the local routes are made.
const std::vector<HubEndpoint>& hub_endpoints();

// Matches the method, then the whole path, exactly; anything else is 404 "no such hub endpoint".
boost::asio::awaitable<ApiReply> dispatch_hub_endpoint(HubContext& ctx, const MemberIdentity& member,
                                                       std::string_view method, std::string_view path,
                                                       const std::string& body);

}  // namespace hub
