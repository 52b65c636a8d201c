/*
 * Connects the vendor-neutral router operations to Cradlepoint's REST paths. Each coroutine makes
 * its requests through a CradlepointClient, hands the JSON to a reader function and returns the
 * hub's own type, passing a failed request's sentence on as the error. The location read is the
 * exception: it has no error result and reports a failed position request as unknown support. The
 * row at the end gathers these functions through on_client, and vendor_row leads from a client
 * back to that row.
 */
#include <utility>

#include <fmt/format.h>

#include "hub/position/router_position.hpp"
#include "hub/routers/cradlepoint.hpp"
#include "hub/routers/cradlepoint_readers.hpp"
#include "hub/routers/router_vendors.hpp"

// Cradlepoint: REST over HTTP (HTTPS on port 443), signed in as "admin" by default; it can do
// every router action.

namespace hub {

namespace asio = boost::asio;

namespace {

// Keep in step with the row's operations below: gpsSwitch, apn, reboot and read each have a
// working entry there.
constexpr std::string_view cradlepoint_caps[] = {"modem", "wan", "gps", "gpsSwitch", "apn", "reboot", "read", "signin"};

asio::awaitable<RouterIdentity> identify_cradlepoint(const CradlepointClient& client) {
  auto product = co_await cradlepoint_get(client, "/api/status/product_info");
  if (!product) co_return std::unexpected(std::move(product.error()));
  // A failure here is tolerated: the reader gets a null pointer and the model simply lacks its
  // firmware.
  const auto firmware = co_await cradlepoint_get(client, "/api/status/fw_info");
  auto model = read_product_info(*product, firmware ? &*firmware : nullptr);
  if (!model) co_return std::unexpected(std::string(cradlepoint_model_unread));
  co_return std::move(*model);
}

asio::awaitable<std::expected<UplinkReading, std::string>> cradlepoint_wan(const CradlepointClient& client) {
  auto devices = co_await cradlepoint_get(client, "/api/status/wan/devices");
  if (!devices) co_return std::unexpected(std::move(devices.error()));
  // One answer feeds both views, so the modem and the WAN describe the same moment.
  UplinkReading uplink;
  uplink.modem = read_cellular_diagnostics(*devices);
  uplink.wan = read_wan_type(*devices);
  co_return uplink;
}

asio::awaitable<RouterLocation> cradlepoint_location(const CradlepointClient& client, bool want_fix) {
  RouterLocation location;
  // Read before want_fix is looked at, so the switch is reported even when no position is wanted.
  location.gpsEnabled = co_await cradlepoint_gps_switch(client);
  if (!want_fix) co_return location;
  const auto answer = co_await cradlepoint_get(client, "/api/status/gps");
  if (!answer) {
    // Not `no`: router_position_wanted stops asking only at `no`, so a passing failure is tried
    // again at the next poll.
    location.gpsSupported = GpsSupport::unknown;
    co_return location;
  }
  location.fix = read_location_json(*answer);
  location.gpsSupported = cradlepoint_gps_support(*answer);
  co_return location;
}

asio::awaitable<std::expected<RawRead, std::string>> cradlepoint_raw_read(const CradlepointClient& client,
                                                                          std::string_view path) {
  // The path is checked before anything is sent, and the request uses the path the check returned,
  // not the caller's.
  auto checked = check_read_path(path);
  if (checked.refusal) co_return std::unexpected(std::move(*checked.refusal));
  auto answer = co_await cradlepoint_get(client, checked.path);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  // Must happen before the answer is returned, as the caller gets this JSON itself.
  redact_router_json(*answer);
  co_return RawRead{std::move(checked.path), std::move(*answer)};
}

asio::awaitable<std::expected<ApnRule, std::string>> cradlepoint_apn(const CradlepointClient& client) {
  auto rules = co_await cradlepoint_get(client, "/api/config/wan/rules2");
  if (!rules) co_return std::unexpected(std::move(rules.error()));
  auto rule = read_apn_rule(*rules);
  if (!rule) co_return std::unexpected(std::string(no_cellular_rule));
  co_return ApnRule{rule->first, std::move(rule->second)};
}

asio::awaitable<RouterDone> cradlepoint_write_apn(const CradlepointClient& client, std::size_t rule_index, ApnMode mode,
                                                  std::string_view apn) {
  const std::string base = fmt::format("/api/config/wan/rules2/{}/modem", rule_index);
  std::expected<nlohmann::json, std::string> put;
  // The name is written before the mode, so the router is not switched to manual when writing the
  // name failed. If the second write fails, the new name stays stored under the old mode. For rule
  // 2 the first path is /api/config/wan/rules2/2/modem/manual_apn.
  if (mode == ApnMode::manual) {
    put = co_await cradlepoint_put(client, base + "/manual_apn", nlohmann::json(apn));
    if (put) put = co_await cradlepoint_put(client, base + "/apn_mode", nlohmann::json("manual"));
  } else {
    put = co_await cradlepoint_put(client, base + "/apn_mode", nlohmann::json("default"));
  }
  if (!put) co_return std::unexpected(std::move(put.error()));
  co_return RouterDone{};
}

RouterClient build_cradlepoint(const LanHttpClient& http, const RouterClientArgs& args) {
  return cradlepoint_client(http, args);
}

}  // namespace

// Initialized at compile time, so other static objects can use the row during start-up. The
// operations are positional and must keep their order.
constinit const RouterVendor cradlepoint_vendor{
    "cradlepoint",
    "Cradlepoint",
    443,
    "admin",
    cradlepoint_caps,
    RestScheme::http_unless_443,
    build_cradlepoint,
    {on_client<CradlepointClient, identify_cradlepoint>, on_client<CradlepointClient, cradlepoint_wan>,
     on_client<CradlepointClient, cradlepoint_location>, on_client<CradlepointClient, cradlepoint_set_gps>,
     on_client<CradlepointClient, cradlepoint_reboot>, on_client<CradlepointClient, cradlepoint_raw_read>,
     ApnAccess{on_client<CradlepointClient, cradlepoint_apn>, on_client<CradlepointClient, cradlepoint_write_apn>},
     on_client<CradlepointClient, identify_cradlepoint>},
};

const RouterVendor& vendor_row(const CradlepointClient&) {
  return cradlepoint_vendor;
}

}  // namespace hub
