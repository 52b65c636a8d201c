#pragma once

// What the hub knows of one managed router at its last poll, kept per router id, and the small
// views it is made of. The same views answer the router commands (probe, APN).
//
// Every record is written from its member table in the order declared here, absent members left
// out (never null), with no white space; a real number that is not finite is written as null.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "hub/core/json_write.hpp"
#include "hub/routers/dish_view.hpp"  // DishView, ModelView

namespace hub {

// Whether a router can give a position.
enum class GpsSupport : std::uint8_t { yes = 0, no = 1, unknown = 2 };

// "yes", "no" or "unknown".
std::string_view gps_support_text(GpsSupport support);

struct WanView {
  std::string wan;       // the uplink's kind: "lte", "repeater", "wired", "none", "starlink"
  bool up = false;       // the uplink is up
  bool upKnown = false;  // `up` rests on a state the device reported
  std::optional<std::string> ip;
  std::optional<std::uint64_t> uptimeS;
  bool operator==(const WanView&) const = default;
};

// A link the router reports up: up, and known to be.
WanView uplink_up(std::string kind, std::optional<std::string> ip);
// No link up: "none" and down; known only when every link reported itself down.
WanView no_uplink(bool every_link_down);

struct ModemView {
  std::string sim = "unknown";  // "ok", "missing", "locked" or "unknown"
  std::optional<std::string> carrier;
  std::optional<std::string> mode;
  std::optional<double> rssi;  // dBm
  std::optional<double> rsrp;  // dBm
  std::optional<double> rsrq;  // dB
  std::optional<double> sinr;  // dB
  std::optional<bool> connected;
  std::optional<std::string> ip;
  std::optional<std::uint64_t> txBytes;
  std::optional<std::uint64_t> rxBytes;
  bool operator==(const ModemView&) const = default;
};

struct FixView {
  double lat = 0;             // degrees, north positive
  double lon = 0;             // degrees, east positive
  std::optional<double> acc;  // metres
  bool operator==(const FixView&) const = default;
};

struct ApnView {
  std::string mode;  // the APN mode of the router's cellular rule
  std::optional<std::string> apn;
  bool operator==(const ApnView&) const = default;
};

struct RouterReading {
  std::int64_t atMs = 0;  // start of the latest read attempt
  std::optional<std::int64_t> okAtMs;
  std::optional<ModelView> probe;  // read once, then kept
  std::optional<ModemView> modem;
  std::optional<WanView> wan;
  std::optional<DishView> dish;  // vendor "starlink"
  std::optional<bool> gpsEnabled;
  std::optional<GpsSupport> gpsSupported;  // kept while later reads learn nothing
  std::optional<FixView> fix;
  std::optional<bool> gpsFixOk;
  std::optional<std::int64_t> fixAtMs;
  std::optional<ApnView> apn;
  std::optional<std::string> error;  // the failure of the latest read; absent after a success
  bool operator==(const RouterReading&) const = default;
};

// A copy of a stored reading, for a read that works on it without holding the readings lock.
RouterReading clone_router_record(const RouterReading& reading);

using JsonOut = nlohmann::ordered_json;

// "yes", "no" or "unknown", as a written member.
inline JsonOut write_value(GpsSupport support) {
  return gps_support_text(support);
}

const json::RecordSpec& record_spec(std::type_identity<ModelView>);
const json::RecordSpec& record_spec(std::type_identity<WanView>);
const json::RecordSpec& record_spec(std::type_identity<ModemView>);
const json::RecordSpec& record_spec(std::type_identity<DishView>);
const json::RecordSpec& record_spec(std::type_identity<FixView>);
const json::RecordSpec& record_spec(std::type_identity<ApnView>);
const json::RecordSpec& record_spec(std::type_identity<RouterReading>);

}  // namespace hub
