#pragma once

// The records nested in hub.json: plain values with their defaults. Each is read and written by
// the JSON record layer through its member table; the readers check JSON types only, never content.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "hub/core/json_record.hpp"

namespace hub {

// A member's key, user id and role. The role is taken as it stands; the gates judge it.
struct MemberKey {
  std::string key;
  std::string uid;
  std::string role;
  bool operator==(const MemberKey&) const = default;
};

// One managed router. port 0 stands for the vendor's default, pollSecs 0 for 120 s.
struct RouterConfig {
  std::string id;
  std::string vendor;
  std::string name;
  std::string host;
  std::uint16_t port = 0;
  std::string username;
  std::string password;
  std::string agentToken;
  bool gpsEnabled = false;
  std::string gpsDevId;
  std::uint32_t pollSecs = 0;
  bool enabled = true;
  bool operator==(const RouterConfig&) const = default;
};

// The position source. A gps object without `enabled` reads it as true; the configuration without
// any gps object holds `disabled_gps_config()` instead.
struct GpsConfig {
  std::string kind;
  std::string host;
  std::uint16_t port = 0;
  std::string username;
  std::string password;
  std::string devId;
  bool enabled = true;
  std::string protocol;
  bool operator==(const GpsConfig&) const = default;
};

inline GpsConfig disabled_gps_config() {
  GpsConfig gps;
  gps.enabled = false;
  return gps;
}

// The LinkTap gateway and the valve device ids under it.
struct LinkTapConfig {
  std::string host;
  std::string gwId;
  std::vector<std::string> devIds;
  bool operator==(const LinkTapConfig&) const = default;
};

// A webhook wanted on a Shelly sensor; "__HUB__" in a URL stands for the hub's LAN base URL.
struct DesiredHook {
  std::string event;
  std::vector<std::string> urls;
  bool operator==(const DesiredHook&) const = default;
};

// One stored sensor wiring job.
struct SensorJob {
  std::string id;
  std::vector<std::string> hosts;
  std::vector<DesiredHook> hooks;
  std::string password;
  bool bleOff = false;
  std::int64_t addedAt = 0;  // Unix ms
  bool operator==(const SensorJob&) const = default;
};

const json::RecordSpec& record_spec(std::type_identity<MemberKey>);
const json::RecordSpec& record_spec(std::type_identity<RouterConfig>);
const json::RecordSpec& record_spec(std::type_identity<GpsConfig>);
const json::RecordSpec& record_spec(std::type_identity<LinkTapConfig>);
const json::RecordSpec& record_spec(std::type_identity<DesiredHook>);
const json::RecordSpec& record_spec(std::type_identity<SensorJob>);

}  // namespace hub
