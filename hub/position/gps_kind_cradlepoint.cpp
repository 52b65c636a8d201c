/*
 * Asks the router for its GPS status over HTTP and turns the answer into a fix or into a failure
 * text for the poll's log. Each check ends the read with its own reason, so a fix comes only from
 * a 2xx answer that parses and holds a location.
 */
#include <fmt/format.h>

#include "hub/net/router_json.hpp"
#include "hub/position/gps_kinds.hpp"
#include "hub/position/gps_poll_rules.hpp"
#include "hub/position/router_position.hpp"

// A Cradlepoint router's GPS, read from its status API.

namespace hub {

namespace {

boost::asio::awaitable<std::expected<NmeaFix, std::string>> read_cradlepoint_source(const GpsConfig& source,
                                                                                    const GpsReadTools& tools) {
  LanHttpRequest request;
  request.url = cradlepoint_gps_base_url(source.host, source.port) + "/api/status/gps";
  // Sent even when both are empty: the router answers 401 and the log says so.
  request.basic_auth = BasicAuth{source.username, source.password};
  auto answer = co_await tools.http.send(std::move(request));
  if (!answer) co_return std::unexpected(answer.error().text);
  // Told apart from other bad statuses so that the log points at the credentials.
  if (answer->status == 401 || answer->status == 403) {
    co_return std::unexpected("router refused the sign-in (check the GPS device's admin username/password)");
  }
  if (answer->status < 200 || answer->status > 299) {
    co_return std::unexpected(fmt::format("router returned HTTP {}", answer->status));
  }
  std::string fault;
  const auto body = parse_router_answer(answer->body, &fault);
  if (body.is_discarded()) co_return std::unexpected(std::move(fault));
  if (auto fix = read_location_json(body)) co_return *fix;
  co_return std::unexpected("reachable, but no GPS lock yet (check the antenna / NCOS GPS)");
}

}  // namespace

// Not a feed and without a held address, so the poller asks anew each time and never keeps it
// open.
constinit const GpsSourceKind cradlepoint_gps_kind{"cradlepoint", cradlepoint_gps_default_port, false,
                                                   read_cradlepoint_source, nullptr};

}  // namespace hub
