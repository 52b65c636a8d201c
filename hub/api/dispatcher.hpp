#pragma once

// The one implementation of the keyed endpoints, reached by local keyed routes after the key
// check and by relayed calls with the caller from the call frame. Both get the same reply, and
// both are built from the one table of endpoints, so no path is spelled twice.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "hub/api/api_reply.hpp"
#include "hub/api/http_server.hpp"
#include "hub/api/member_keys.hpp"

namespace hub {

struct HubContext;

// One keyed endpoint past its role gate: reads its body and does the work.
using EndpointHandler =
    std::function<boost::asio::awaitable<ApiReply>(HubContext&, const MemberIdentity&, const std::string& body)>;

// The roles an endpoint admits.
enum class RoleRule {
  viewer,            // any vessel member, monitor_quiet too: a role the hub does not know is none
  member,            // owner, admin, coowner, control or monitor
  control_or_above,  // owner, admin, coowner or control
  owner_or_coowner,
  by_operation,  // depends on what the body asks for: the handler checks it once it has read the body
};

// An endpoint's role gate, applied by the dispatcher before the handler runs, so that a refused
// caller never has the body looked at.
struct RoleGate {
  RoleGate(RoleRule rule, std::string refusal = {}, std::string asked_log = {}, std::string refused_log = {})
      : rule(rule), refusal(std::move(refusal)), asked_log(std::move(asked_log)), refused_log(std::move(refused_log)) {}

  RoleRule rule;
  std::string refusal;  // the 403 sentence
  // Log lines with "{}" for the caller's role: one for every call, before the check, and one for
  // a refusal. None when empty.
  std::string asked_log;
  std::string refused_log;
};

struct HubEndpoint {
  std::string method;  // "GET" or "POST"
  std::string path;
  RouteBody body;  // what the local route does with a request body; a relayed call brings its own
  RoleGate gate;
  EndpointHandler handler;
};

// The hub endpoints (status, logs, config, token, clear, update, refresh, watch).
std::vector<HubEndpoint> hub_endpoint_rows();
// The device endpoints (valve, GPS source, NMEA discovery, routers, sensors).
std::vector<HubEndpoint> device_endpoint_rows();

// Every keyed endpoint, the hub's and the devices', in the order the local routes are made.
const std::vector<HubEndpoint>& hub_endpoints();

// Matches the method, then the whole path, exactly; anything else is 404 "no such hub endpoint".
// The endpoint's gate comes next, then its handler.
boost::asio::awaitable<ApiReply> dispatch_hub_endpoint(HubContext& ctx, const MemberIdentity& member,
                                                       std::string_view method, std::string_view path,
                                                       const std::string& body);

}  // namespace hub
