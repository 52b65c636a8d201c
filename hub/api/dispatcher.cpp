#include "hub/api/dispatcher.hpp"

#include "hub/api/gps_discover.hpp"
#include "hub/api/gps_source.hpp"
#include "hub/api/router_commands.hpp"
#include "hub/api/router_routes.hpp"
#include "hub/api/sensor_routes.hpp"
#include "hub/api/valve_routes.hpp"
#include "hub/state/hub_context.hpp"

namespace hub {
namespace {

const std::vector<HubEndpoint>& endpoint_table() {
  static const std::vector<HubEndpoint> table = [] {
    auto rows = hub_endpoint_rows();
    for (auto& row : device_endpoint_rows()) rows.push_back(std::move(row));
    return rows;
  }();
  return table;
}

}  // namespace

// The device endpoints are not served yet: each arrives as a row here, and the dispatcher needs no
// other change. The hub endpoints' rows are in hub_endpoints.cpp.
std::vector<HubEndpoint> device_endpoint_rows() {
  return {
      {"POST", "/api/hub/linktap/valve", valve_endpoint},       {"POST", "/api/hub/gps", gps_endpoint},
      {"POST", "/api/hub/gps/discover", gps_discover_endpoint}, {"GET", "/api/hub/sensors", sensors_get_endpoint},
      {"POST", "/api/hub/sensors", sensors_post_endpoint},      {"GET", "/api/hub/routers", routers_list_endpoint},
      {"POST", "/api/hub/routers", run_router_command},
  };
}

boost::asio::awaitable<ApiReply> dispatch_hub_endpoint(HubContext& ctx, const MemberIdentity& member,
                                                       std::string_view method, std::string_view path,
                                                       const std::string& body) {
  if (method == "GET" || method == "POST") {
    for (const auto& endpoint : endpoint_table()) {
      if (endpoint.method == method && endpoint.path == path) co_return co_await endpoint.handler(ctx, member, body);
    }
  }
  co_return api_error_reply(404, "no such hub endpoint");
}

}  // namespace hub
