/*
 * Finds the table row that fits a keyed call, checks the caller's role against it and runs its
 * handler. hub_endpoints joins the hub rows and the device rows into one table;
 * dispatch_hub_endpoint scans that table, asks refuse_at_gate for a 403 and awaits the handler
 * when there is none. Rows carry the rule, the refusal text and the handler together, so the scan
 * itself knows nothing of single endpoints.
 */
#include "hub/api/dispatcher.hpp"

#include <optional>

#include <fmt/format.h>

#include "hub/api/gps_discover.hpp"
#include "hub/api/gps_endpoint.hpp"
#include "hub/api/router_commands.hpp"
#include "hub/api/router_routes.hpp"
#include "hub/api/sensor_routes.hpp"
#include "hub/api/valve_routes.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/state/hub_context.hpp"

namespace hub {

namespace {

bool role_allows(RoleRule rule, std::string_view role) {
  switch (rule) {
    case RoleRule::member:
      return role_is_member(role);
    case RoleRule::control_or_above:
      return role_is_control_or_above(role);
    case RoleRule::owner_or_coowner:
      return role_is_owner_or_coowner(role);
    case RoleRule::viewer:
      return role_is_viewer(role);
    // Lets any role through, because the role needed is known only after the body is read; a
    // handler on such a row has to refuse callers itself.
    case RoleRule::by_operation:
      break;
  }
  return true;
}

// The gate's refusal for this caller, logging as the gate says; none when the caller may go on.
std::optional<ApiReply> refuse_at_gate(const RoleGate& gate, const MemberIdentity& member) {
  // The pattern comes from the row at run time, hence fmt::runtime: a malformed one throws here
  // instead of failing to compile.
  if (!gate.asked_log.empty()) log_line(fmt::format(fmt::runtime(gate.asked_log), member.role));
  if (role_allows(gate.rule, member.role)) return std::nullopt;
  if (!gate.refused_log.empty()) log_line(fmt::format(fmt::runtime(gate.refused_log), member.role));
  return api_error_reply(403, gate.refusal);
}

}  // namespace

const std::vector<HubEndpoint>& hub_endpoints() {
  // Built once, on the first call, and shared afterwards, so the returned reference stays valid.
  static const std::vector<HubEndpoint> table = [] {
    auto rows = hub_endpoint_rows();
    for (auto& row : device_endpoint_rows()) rows.push_back(std::move(row));
    return rows;
  }();
  return table;
}

// The device endpoints: valves, the GPS source, sensors and routers. A new one is a row here and
// needs no other change to the dispatcher. The hub endpoints' rows are in hub_endpoints.cpp.
std::vector<HubEndpoint> device_endpoint_rows() {
  return {
      {"POST",
       "/api/hub/linktap/valve",
       RouteBody::read,
       {RoleRule::control_or_above, "controlling a valve needs control access or above"},
       valve_endpoint},
      {"POST",
       "/api/hub/gps",
       RouteBody::read,
       {RoleRule::owner_or_coowner, "configuring the GPS source needs a co-owner or the owner"},
       gps_endpoint},
      {"POST",
       "/api/hub/gps/discover",
       RouteBody::ignored,
       {RoleRule::control_or_above, "finding a GPS source needs control access or above"},
       gps_discover_endpoint},
      {"GET",
       "/api/hub/sensors",
       RouteBody::ignored,
       {RoleRule::viewer, "listing the sensors needs a member of this vessel"},
       sensors_get_endpoint},
      {"POST",
       "/api/hub/sensors",
       RouteBody::read,
       {RoleRule::owner_or_coowner, "wiring a sensor needs a co-owner or the owner"},
       sensors_post_endpoint},
      {"GET",
       "/api/hub/routers",
       RouteBody::ignored,
       {RoleRule::viewer, "listing the routers needs a member of this vessel"},
       routers_list_endpoint},
      // Reading a router takes less than managing one: the action in the body decides.
      {"POST", "/api/hub/routers", RouteBody::read, {RoleRule::by_operation}, run_router_command},
  };
}

// The coroutine keeps references and views, so the caller must keep the context, member, body and
// the text behind method and path alive until it completes.
boost::asio::awaitable<ApiReply> dispatch_hub_endpoint(HubContext& ctx, const MemberIdentity& member,
                                                       std::string_view method, std::string_view path,
                                                       const std::string& body) {
  if (method == "GET" || method == "POST") {
    for (const auto& endpoint : hub_endpoints()) {
      // Whole strings are compared: "/api/hub/gps/discover" does not stop at the "/api/hub/gps"
      // row, and a trailing slash matches neither.
      if (endpoint.method != method || endpoint.path != path) continue;
      if (auto refused = refuse_at_gate(endpoint.gate, member)) co_return std::move(*refused);
      co_return co_await endpoint.handler(ctx, member, body);
    }
  }
  co_return api_error_reply(404, "no such hub endpoint");
}

}  // namespace hub
