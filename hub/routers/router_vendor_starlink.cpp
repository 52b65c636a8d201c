#include <utility>

#include "hub/routers/dish_client.hpp"
#include "hub/routers/dish_grpc_frames.hpp"
#include "hub/routers/dish_view.hpp"
#include "hub/routers/router_vendors.hpp"

// The dish: gRPC on its own port, no user name, no sign-in. It reboots on request; it has no
// APN and no raw read.

namespace hub {

namespace asio = boost::asio;

namespace {

constexpr std::string_view starlink_caps[] = {"dish", "wan", "gps", "reboot"};

asio::awaitable<RouterIdentity> identify_dish(const DishClient& client) {
  auto status = co_await read_dish_status(client);
  if (!status) co_return std::unexpected(std::move(status.error()));
  if (!status->device_info) co_return std::unexpected(std::string(dish_unidentified));
  co_return dish_model_text(*status->device_info);
}

asio::awaitable<std::expected<UplinkReading, std::string>> dish_wan(const DishClient& client) {
  auto status = co_await read_dish_status(client);
  if (!status) co_return std::unexpected(std::move(status.error()));
  UplinkReading uplink;
  uplink.dish = dish_status_view(*status);
  uplink.wan = dish_wan_view(*uplink.dish);
  co_return uplink;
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

// The dish has no switch: it either shares its position or refuses to, and switching off asks
// nothing.
asio::awaitable<RouterDone> dish_set_gps(const DishClient& client, bool on) {
  if (!on) co_return RouterDone{};
  auto answer = co_await read_dish_location(client);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  co_return RouterDone{};
}

asio::awaitable<RouterDone> dish_reboot(const DishClient& client) {
  auto answer = co_await dish_call_timed(client, DishRequestKind::reboot);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  co_return RouterDone{};
}

RouterClient build_starlink(const LanHttpClient&, const RouterClientArgs& args) {
  return starlink_client(args.host, args.port);
}

}  // namespace

// The phrases keep their closing semicolons: the refusal sentence reads on after them.
constinit const RouterVendor starlink_vendor{
    "starlink",
    "Starlink",
    9200,
    "",
    starlink_caps,
    std::nullopt,
    build_starlink,
    {on_client<DishClient, identify_dish>, on_client<DishClient, dish_wan>, on_client<DishClient, dish_location>,
     on_client<DishClient, dish_set_gps>, on_client<DishClient, dish_reboot>, Refused{"the read diagnostic"},
     Refused{"an APN — a dish has none;"}, Refused{"a sign-in — a dish answers its LAN with no password;"}},
};

const RouterVendor& vendor_row(const DishClient&) {
  return starlink_vendor;
}

}  // namespace hub
