#include <tuple>
#include <utility>

#include "hub/position/router_position.hpp"
#include "hub/routers/peplink.hpp"
#include "hub/routers/peplink_readers.hpp"
#include "hub/routers/router_vendors.hpp"

// Peplink: REST over HTTPS (HTTP on port 80), signed in as "admin" by default. The hub reads it
// and leaves its GPS switch, its APN and its reboot to the router's own pages.

namespace hub {

namespace asio = boost::asio;

namespace {

constexpr std::string_view peplink_caps[] = {"modem", "wan", "gps", "signin"};

// Failures after which a Peplink is not asked again for its identity this time: it cannot be
// signed in to or reached at all.
bool peplink_identity_gives_up(std::string_view sentence) {
  return sentence.starts_with("the router refused the sign-in") ||
         sentence.find("could not be reached") != std::string_view::npos ||
         sentence.find("did not answer (timed out)") != std::string_view::npos;
}

asio::awaitable<RouterIdentity> identify_peplink(const PeplinkClient& client) {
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

asio::awaitable<std::expected<UplinkReading, std::string>> peplink_wan(const PeplinkClient& client) {
  auto status = co_await peplink_get_response(client, "/api/status.wan.connection");
  if (!status) co_return std::unexpected(std::move(status.error()));
  UplinkReading uplink;
  uplink.modem = read_peplink_cellular(*status);
  uplink.wan = read_peplink_wan_type(*status);
  co_return uplink;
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

// The hub does not change a Peplink's GPS switch: it is the router's own.
asio::awaitable<RouterDone> leave_peplink_gps(const PeplinkClient&, bool) {
  co_return RouterDone{};
}

RouterClient build_peplink(const LanHttpClient& http, const RouterClientArgs& args) {
  return peplink_client(http, args);
}

}  // namespace

constinit const RouterVendor peplink_vendor{
    "peplink",
    "Peplink",
    443,
    "admin",
    peplink_caps,
    RestScheme::https_unless_80,
    build_peplink,
    {on_client<PeplinkClient, identify_peplink>, on_client<PeplinkClient, peplink_wan>,
     on_client<PeplinkClient, peplink_location>, on_client<PeplinkClient, leave_peplink_gps>, Refused{"rebooting"},
     Refused{"the read diagnostic"}, Refused{"reading or setting the APN"}, on_client<PeplinkClient, identify_peplink>},
};

const RouterVendor& vendor_row(const PeplinkClient&) {
  return peplink_vendor;
}

}  // namespace hub
