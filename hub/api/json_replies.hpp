#pragma once

// The reply family: a record or value written as compact JSON into an ApiReply of status 200, or
// 500 "could not encode the response: {}" when it cannot be written. Records keep their member
// order; a plain value (nlohmann::json) writes every object's members in byte order of the names.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hub/api/api_reply.hpp"
#include "hub/api/status_view.hpp"
#include "hub/position/nmea_samples.hpp"
#include "hub/sensors/sensor_job_status.hpp"

namespace hub {

// What the router command "probe" learned of a router it does not store.
struct RouterProbe {
  ModelView probe;
  std::optional<ModemView> modem;
  std::optional<WanView> wan;
  std::optional<DishView> dish;
  std::optional<bool> gpsEnabled;
  std::optional<FixView> fix;
  GpsSupport gpsSupported = GpsSupport::unknown;
  std::vector<std::string> capabilities;
};
const json::RecordSpec& record_spec(std::type_identity<RouterProbe>);

ApiReply json_reply_status(const HubStatus& status);
ApiReply json_reply_router(const RouterView& router);
ApiReply json_reply_routers(const std::vector<RouterView>& routers);    // {"routers":[...]}
ApiReply json_reply_sensors(const std::vector<SensorJobStatus>& jobs);  // {"sensors":[...]}
ApiReply json_reply_sensor_job(const SensorJobStatus& job);
ApiReply json_reply_nmea_discovery(const NmeaDiscoveryResult& result);
ApiReply json_reply_router_probe(const RouterProbe& probe);
ApiReply json_reply_apn(const ApnView& apn);
ApiReply json_reply_value(const nlohmann::json& value);

}  // namespace hub
