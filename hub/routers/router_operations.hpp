#pragma once

// What the router commands and the status read do to a managed router without knowing its
// vendor: switch its GPS, read its position and GPS state, identify it, read its uplink, read its
// APN. Each operation takes the branch of the client's kind and makes that vendor's requests one
// after the other. Which actions a vendor allows is decided before, by the capability refusals.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "hub/position/nmea_fix.hpp"
#include "hub/routers/router_client.hpp"
#include "hub/routers/router_reading.hpp"

namespace hub {

// What a position read learned; a member is absent when it was not learned (callers that need a
// support take absent as "unknown").
struct RouterLocation {
  std::optional<NmeaFix> fix;
  std::optional<bool> gpsEnabled;
  std::optional<GpsSupport> gpsSupported;  // absent when no position was asked for
};

struct UplinkReading {
  std::optional<ModemView> modem;
  std::optional<WanView> wan;
  std::optional<DishView> dish;
};

// The cellular WAN rule: its position in the router's rule list and its APN.
struct ApnRule {
  std::size_t index = 0;
  ApnView apn;
};

inline constexpr std::string_view cradlepoint_model_unread = "the router answered, but its model could not be read";
inline constexpr std::string_view dish_unidentified = "the dish answered, but did not identify itself";
inline constexpr std::string_view no_cellular_rule = "the router reports no cellular WAN rule to read an APN from";

// Outages up to this long still count as up: the dish reconnects on its own within it.
inline constexpr std::int64_t dish_outage_grace_ms = 120'000;

// The dish's uplink: "starlink", known, and up unless an outage lasts longer than the grace.
WanView dish_wan_view(const DishView& dish);

// The fix as a reading shows it: latitude, longitude and accuracy.
FixView fix_view(const NmeaFix& fix);

boost::asio::awaitable<std::expected<void, std::string>> set_router_gps(const RouterClient& client, bool on);
boost::asio::awaitable<RouterLocation> read_router_location(const RouterClient& client, bool want_fix);
boost::asio::awaitable<std::expected<ModelView, std::string>> identify_router(const RouterClient& client);
boost::asio::awaitable<std::expected<UplinkReading, std::string>> read_router_wan(const RouterClient& client);
boost::asio::awaitable<std::expected<ApnRule, std::string>> read_router_apn(const CradlepointClient& client);

}  // namespace hub
