#pragma once

// The JSON bodies the hub reads from outside: the local API's POST bodies (also carried inside
// relayed calls), the cloud's member-key answer, and Ignore for a reply whose content is not used.
// Each is read by parse_json_body<T> (json_record.hpp) and nothing else: no trimming, no clamping,
// no defaults beyond the settling of absent members. Checks of content belong to the endpoints.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "hub/core/config_records.hpp"
#include "hub/core/json_record.hpp"

namespace hub {

// The cloud's answer to the member-key sync.
struct KeysResp {
  std::vector<MemberKey> keys;
};

// POST /api/hub/config
struct ConfigReq {
  std::optional<std::string> name;
  std::optional<std::uint32_t> heartbeatSecs;
  std::optional<std::uint32_t> noncePingSecs;
  std::optional<bool> enabled;
  std::optional<std::string> shellySecret;
  std::optional<bool> webUiEnabled;
  std::optional<std::string> linktapHost;  // the LinkTap gateway's address, as the app found it
};

// POST /api/hub/token; an empty token reads, refusing it is the endpoint's matter.
struct TokenReq {
  std::string token;
};

// POST /api/hub/watch
struct WatchReq {
  std::optional<double> leaseSec;
};

// POST /api/hub/bootstrap; `name` must be present even though an empty one becomes "Hub".
struct BootstrapReq {
  std::string vid;
  std::string name;
  std::string token;
  std::optional<std::uint32_t> heartbeatSecs;
};

// POST /api/hub/linktap/valve
struct ValveReq {
  std::string devId;
  std::string action;
  std::optional<std::uint64_t> durationSecs;
  std::optional<double> volumeCapL;
  std::optional<std::string> mode;
  std::optional<bool> resumeNormal;
  std::optional<bool> deliberate;  // an open while a flood is active, asked for knowingly
};

// POST /api/hub/gps
struct GpsReq {
  std::string kind;
  std::string host;
  std::optional<std::uint16_t> port;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::string devId;
  std::optional<bool> enabled;
  std::optional<std::string> protocol;
};

// POST /api/hub/routers
struct RouterReq {
  std::string action;
  std::string id;
  std::optional<std::string> vendor;
  std::optional<std::string> name;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> agentToken;
  std::optional<bool> gpsEnabled;
  std::optional<std::string> gpsDevId;
  std::optional<std::uint32_t> pollSecs;
  std::optional<bool> enabled;
  std::optional<std::string> mode;
  std::optional<std::string> apn;
  std::optional<std::string> path;
};

// POST /api/hub/sensors
struct SensorReq {
  std::string action;
  std::string id;
  std::vector<std::string> hosts;
  std::vector<DesiredHook> hooks;
  std::optional<std::string> password;
  std::optional<bool> bleOff;
};

// Any JSON object (its members skipped) or an empty array, and nothing else.
struct Ignore {};

const json::RecordSpec& record_spec(std::type_identity<KeysResp>);
const json::RecordSpec& record_spec(std::type_identity<ConfigReq>);
const json::RecordSpec& record_spec(std::type_identity<TokenReq>);
const json::RecordSpec& record_spec(std::type_identity<WatchReq>);
const json::RecordSpec& record_spec(std::type_identity<BootstrapReq>);
const json::RecordSpec& record_spec(std::type_identity<ValveReq>);
const json::RecordSpec& record_spec(std::type_identity<GpsReq>);
const json::RecordSpec& record_spec(std::type_identity<RouterReq>);
const json::RecordSpec& record_spec(std::type_identity<SensorReq>);
const json::RecordSpec& record_spec(std::type_identity<Ignore>);

}  // namespace hub
