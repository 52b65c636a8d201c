#include "hub/api/dispatcher.hpp"

#include "hub/api/gps_discover.hpp"
#include "hub/api/gps_endpoint.hpp"
#include "hub/api/router_commands.hpp"
#include "hub/api/router_routes.hpp"
#include "hub/api/sensor_routes.hpp"
#include "hub/api/valve_routes.hpp"
#include "hub/state/hub_context.hpp"

namespace hub {

const std::vector<HubEndpoint>& hub_endpoints() {
  static const std::vector<HubEndpoint> table = [] {
    auto rows = hub_endpoint_rows();
    for (auto& row : device_endpoint_rows()) rows.push_back(std::move(row));
    return rows;
  }();
  return table;
}

// The device endpoints are not served yet: each arrives as a row here, and the dispatcher needs no
// other change. The hub endpoints' rows are in hub_endpoints.cpp.
std::vector<HubEndpoint> device_endpoint_rows() {
  return {
      {"POST", "/api/hub/linktap/valve", RouteBody::read, valve_endpoint},
      {"POST", "/api/hub/gps", RouteBody::read, gps_endpoint},
      {"POST", "/api/hub/gps/discover", RouteBody::ignored, gps_discover_endpoint},
      {"GET", "/api/hub/sensors", RouteBody::ignored, sensors_get_endpoint},
      {"POST", "/api/hub/sensors", RouteBody::read, sensors_post_endpoint},
      {"GET", "/api/hub/routers", RouteBody::ignored, routers_list_endpoint},
      {"POST", "/api/hub/routers", RouteBody::read, run_router_command},
  };
}

boost::asio::awaitable<ApiReply> dispatch_hub_endpoint(HubContext& ctx, const MemberIdentity& member,
                                                       std::string_view method, std::string_view path,
                                                       const std::string& body) {
  if (method == "GET" || method == "POST") {
    for (const auto& endpoint : hub_endpoints()) {
      if (endpoint.method == method && endpoint.path == path) co_return co_await endpoint.handler(ctx, member, body);
    }
  }
  co_return api_error_reply(404, "no such hub endpoint");
}

}  // namespace hub
