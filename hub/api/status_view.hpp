#pragma once

// The shapes the local API shows: the hub status view, the shown forms of a router and of the GPS
// source, and the hub's capability list. Everything here only reads.
//
// These views are written, never read: each is a table of shown members, in the order shown, absent
// members left out rather than written as null.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "hub/core/config_records.hpp"
#include "hub/core/json_write.hpp"
#include "hub/routers/router_poll_rules.hpp"  // effective_poll_secs
#include "hub/routers/router_reading.hpp"
#include "hub/routers/router_vendors.hpp"
#include "hub/sensors/sensor_job_status.hpp"

namespace hub {

// The GPS source settings as shown; the password never leaves the hub, only whether one is set.
struct GpsSourceView {
  std::string kind;
  std::string host;
  std::uint16_t port = 0;  // 0 stored: 10110 for "nmea", else 443
  std::string protocol;    // empty stored: "tcp"
  std::string username;
  std::string devId;
  bool enabled = false;
  bool hasPassword = false;
};

// None when the source has no host.
std::optional<GpsSourceView> gps_source_view(const GpsConfig& gps);
const json::RecordSpec& record_spec(std::type_identity<GpsSourceView>);

// One managed router as shown; its password and agent token never leave the hub.
struct RouterView {
  std::string id;
  std::string vendor;
  std::string name;
  std::string host;
  std::uint16_t port = 0;
  std::string username;
  bool hasPassword = false;
  bool agentEnrolled = false;
  bool gpsEnabled = false;
  std::string gpsDevId;
  GpsSupport gpsSupported = GpsSupport::unknown;
  std::uint64_t pollSecs = 0;
  bool enabled = true;
  std::vector<std::string> capabilities;
  std::optional<RouterReading> state;
};

RouterView router_view(const RouterConfig& router, const std::optional<RouterReading>& reading);
const json::RecordSpec& record_spec(std::type_identity<RouterView>);
nlohmann::ordered_json router_view_json(const RouterView& view);

// "linktap" when the gateway has a host, a gateway id and at least one valve; then always
// "routers", "sensors", "gps_discover", "web_ui_toggle".
std::vector<std::string> hub_capabilities(const LinkTapConfig& linktap);

// The hub status view: the configuration as loaded for this request, and the running hub.
struct HubStatus {
  std::string hubId;
  std::string vid;
  std::string name;
  bool enabled = false;
  std::uint32_t heartbeatSecs = 0;
  std::uint16_t httpPort = 0;
  bool registered = false;
  std::string version;
  std::string platform;
  std::uint64_t uptimeSecs = 0;
  std::uint64_t keysSynced = 0;
  std::vector<std::string> capabilities;
  bool shellyIngestArmed = false;
  std::optional<std::string> configDamaged;
  std::optional<std::string> updateAvailable;
  std::optional<GpsSourceView> gps;
  std::optional<std::string> webVersion;
  bool webUiEnabled = true;
  std::vector<RouterView> routers;
  std::vector<SensorJobStatus> sensors;
};

const json::RecordSpec& record_spec(std::type_identity<HubStatus>);
nlohmann::ordered_json hub_status_json(const HubStatus& status);

}  // namespace hub
