#pragma once

// What the router commands and the status read do to a managed router without knowing its
// vendor: switch its GPS, read its position and GPS state, identify it, read its uplink, and the
// actions some vendors refuse (reboot it, read a raw path, read or set its APN, try a new
// sign-in). Each operation is a member of the client's vendor row (router_vendors.hpp), which
// makes that vendor's requests one after the other; an action the row refuses answers the same
// refusal the commands give before trying it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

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

// A raw read of the router's own API: the checked path and its answer, secrets masked.
struct RawRead {
  std::string path;
  nlohmann::json data;
};

// How the APN of the cellular rule is to be chosen: the carrier's default, or the given name.
enum class ApnMode { automatic, manual };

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
boost::asio::awaitable<std::expected<ApnRule, std::string>> read_router_apn(const RouterClient& client);
// Sets the rule's APN mode (and for a manual one, first its name); the rule is not read again.
boost::asio::awaitable<std::expected<void, std::string>> write_router_apn(const RouterClient& client,
                                                                          std::size_t rule_index, ApnMode mode,
                                                                          std::string_view apn);
boost::asio::awaitable<std::expected<void, std::string>> reboot_managed_router(const RouterClient& client);
// The path is checked first: a refused one fails with the check's sentence ("read takes…",
// "that is not…", "a path is…") before anything is sent.
boost::asio::awaitable<std::expected<RawRead, std::string>> read_router_raw(const RouterClient& client,
                                                                            std::string_view path);
// Tries the client's credentials: the router's identity when they are accepted.
boost::asio::awaitable<std::expected<ModelView, std::string>> sign_in_router(const RouterClient& client);

}  // namespace hub
