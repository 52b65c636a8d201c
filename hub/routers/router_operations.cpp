#include "hub/routers/router_operations.hpp"

#include <utility>

#include "hub/position/router_position.hpp"
#include "hub/routers/cradlepoint.hpp"
#include "hub/routers/cradlepoint_readers.hpp"
#include "hub/routers/dish_client.hpp"
#include "hub/routers/dish_grpc.hpp"
#include "hub/routers/dish_view.hpp"
#include "hub/routers/peplink.hpp"
#include "hub/routers/peplink_readers.hpp"

namespace hub {

namespace asio = boost::asio;

namespace {

using Done = std::expected<void, std::string>;

// Failures after which a Peplink is not asked again for its identity this time: it cannot be
// signed in to or reached at all.
bool peplink_identity_gives_up(std::string_view sentence) {
  return sentence.starts_with("the router refused the sign-in") ||
         sentence.find("could not be reached") != std::string_view::npos ||
         sentence.find("did not answer (timed out)") != std::string_view::npos;
}

asio::awaitable<std::expected<ModelView, std::string>> identify_peplink(const PeplinkClient& client) {
  auto info = co_await peplink_get_response(client, "/api/status.system.info");
  if (!info && peplink_identity_gives_up(info.error())) co_return std::unexpected(std::move(info.error()));
  if (info) {
    if (auto model = read_peplink_device_info(*info)) co_return std::move(*model);
  }
  // Routers without usable system information: one that answers its WAN status is identified by
  // its firmware alone.
  auto wan = co_await peplink_get_response(client, "/api/status.wan.connection");
  if (!wan) co_return std::unexpected(std::move(wan.error()));
  ModelView model;
  if (auto firmware = co_await peplink_get_response(client, "/api/info.firmware")) {
    model.firmware = read_peplink_firmware(*firmware);
  }
  co_return model;
}

asio::awaitable<std::expected<ModelView, std::string>> identify_cradlepoint(const CradlepointClient& client) {
  auto product = co_await cradlepoint_get(client, "/api/status/product_info");
  if (!product) co_return std::unexpected(std::move(product.error()));
  const auto firmware = co_await cradlepoint_get(client, "/api/status/fw_info");
  auto model = read_product_info(*product, firmware ? &*firmware : nullptr);
  if (!model) co_return std::unexpected(std::string(cradlepoint_model_unread));
  co_return std::move(*model);
}

asio::awaitable<std::expected<ModelView, std::string>> identify_dish(const DishClient& client) {
  auto status = co_await read_dish_status(client);
  if (!status) co_return std::unexpected(std::move(status.error()));
  if (!status->device_info) co_return std::unexpected(std::string(dish_unidentified));
  co_return dish_model_text(*status->device_info);
}

asio::awaitable<RouterLocation> cradlepoint_location(const CradlepointClient& client, bool want_fix) {
  RouterLocation location;
  location.gpsEnabled = co_await cradlepoint_gps_switch(client);
  if (!want_fix) co_return location;
  const auto answer = co_await cradlepoint_get(client, "/api/status/gps");
  if (!answer) {
    location.gpsSupported = GpsSupport::unknown;
    co_return location;
  }
  location.fix = read_location_json(*answer);
  location.gpsSupported = cradlepoint_gps_support(*answer);
  co_return location;
}

asio::awaitable<RouterLocation> peplink_location(const PeplinkClient& client, bool want_fix) {
  RouterLocation location;
  if (!want_fix) co_return location;
  const auto answer = co_await ensure_peplink_session(client, "/api/info.location");
  if (!answer) {
    location.gpsSupported = GpsSupport::unknown;
    co_return location;
  }
  location.gpsSupported = peplink_gps_support(*answer);
  if (unwrap_peplink_answer(*answer)) std::tie(location.gpsEnabled, location.fix) = read_peplink_gps_state(*answer);
  co_return location;
}

asio::awaitable<RouterLocation> dish_location(const DishClient& client, bool want_fix) {
  RouterLocation location;
  if (!want_fix) co_return location;
  auto answer = co_await read_dish_location(client);
  if (answer) {
    location.fix = *answer;
    location.gpsEnabled = true;
    location.gpsSupported = GpsSupport::yes;
  } else {
    location.gpsEnabled = false;
    location.gpsSupported = answer.error() == dish_position_refused ? GpsSupport::no : GpsSupport::unknown;
  }
  co_return location;
}

}  // namespace

WanView dish_wan_view(const DishView& dish) {
  WanView view;
  view.wan = "starlink";
  view.upKnown = true;
  view.up = !dish.outage_active || !dish.outage_duration_ms || *dish.outage_duration_ms <= dish_outage_grace_ms;
  return view;
}

FixView fix_view(const NmeaFix& fix) {
  return FixView{fix.lat, fix.lon, fix.acc};
}

asio::awaitable<Done> set_router_gps(const RouterClient& client, bool on) {
  if (const auto* cradlepoint = std::get_if<CradlepointClient>(&client)) {
    co_return co_await cradlepoint_set_gps(*cradlepoint, on);
  }
  if (const auto* dish = std::get_if<DishClient>(&client); dish && on) {
    // The dish has no switch: it either shares its position or refuses to.
    auto answer = co_await read_dish_location(*dish);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
  }
  // A Peplink's GPS switch is the router's own to change.
  co_return Done{};
}

asio::awaitable<RouterLocation> read_router_location(const RouterClient& client, bool want_fix) {
  if (const auto* cradlepoint = std::get_if<CradlepointClient>(&client)) {
    co_return co_await cradlepoint_location(*cradlepoint, want_fix);
  }
  if (const auto* peplink = std::get_if<PeplinkClient>(&client))
    co_return co_await peplink_location(*peplink, want_fix);
  co_return co_await dish_location(std::get<DishClient>(client), want_fix);
}

asio::awaitable<std::expected<ModelView, std::string>> identify_router(const RouterClient& client) {
  if (const auto* cradlepoint = std::get_if<CradlepointClient>(&client)) {
    co_return co_await identify_cradlepoint(*cradlepoint);
  }
  if (const auto* peplink = std::get_if<PeplinkClient>(&client)) co_return co_await identify_peplink(*peplink);
  co_return co_await identify_dish(std::get<DishClient>(client));
}

asio::awaitable<std::expected<UplinkReading, std::string>> read_router_wan(const RouterClient& client) {
  UplinkReading uplink;
  if (const auto* cradlepoint = std::get_if<CradlepointClient>(&client)) {
    auto devices = co_await cradlepoint_get(*cradlepoint, "/api/status/wan/devices");
    if (!devices) co_return std::unexpected(std::move(devices.error()));
    uplink.modem = read_cellular_diagnostics(*devices);
    uplink.wan = read_wan_type(*devices);
  } else if (const auto* peplink = std::get_if<PeplinkClient>(&client)) {
    auto status = co_await peplink_get_response(*peplink, "/api/status.wan.connection");
    if (!status) co_return std::unexpected(std::move(status.error()));
    uplink.modem = read_peplink_cellular(*status);
    uplink.wan = read_peplink_wan_type(*status);
  } else {
    auto status = co_await read_dish_status(std::get<DishClient>(client));
    if (!status) co_return std::unexpected(std::move(status.error()));
    uplink.dish = dish_status_view(*status);
    uplink.wan = dish_wan_view(*uplink.dish);
  }
  co_return uplink;
}

asio::awaitable<std::expected<ApnRule, std::string>> read_router_apn(const CradlepointClient& client) {
  auto rules = co_await cradlepoint_get(client, "/api/config/wan/rules2");
  if (!rules) co_return std::unexpected(std::move(rules.error()));
  auto rule = read_apn_rule(*rules);
  if (!rule) co_return std::unexpected(std::string(no_cellular_rule));
  co_return ApnRule{rule->first, std::move(rule->second)};
}

}  // namespace hub
