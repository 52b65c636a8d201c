#include "hub/api/status_view.hpp"

namespace hub {

std::optional<GpsSourceView> gps_source_view(const GpsConfig& gps) {
  if (gps.host.empty()) return std::nullopt;
  GpsSourceView view;
  view.kind = gps.kind;
  view.host = gps.host;
  view.port = gps.port != 0 ? gps.port : gps.kind == "nmea" ? 10110 : 443;
  view.protocol = gps.protocol.empty() ? "tcp" : gps.protocol;
  view.username = gps.username;
  view.devId = gps.devId;
  view.enabled = gps.enabled;
  view.hasPassword = !gps.password.empty();
  return view;
}

nlohmann::ordered_json write_gps_source_view(const GpsSourceView& view) {
  auto out = nlohmann::ordered_json::object();
  out["kind"] = view.kind;
  out["host"] = view.host;
  out["port"] = view.port;
  out["protocol"] = view.protocol;
  out["username"] = view.username;
  out["devId"] = view.devId;
  out["enabled"] = view.enabled;
  out["hasPassword"] = view.hasPassword;
  return out;
}

RouterView router_view(const RouterConfig& router, const std::optional<RouterReading>& reading) {
  RouterView view;
  view.id = router.id;
  view.vendor = router.vendor;
  view.name = router.name;
  view.host = router.host;
  view.port = router.port != 0 ? router.port : router_default_port(router.vendor);
  const auto default_user = router_default_user(router.vendor);
  view.username = default_user.empty() ? "" : router.username.empty() ? std::string(default_user) : router.username;
  view.hasPassword = !router.password.empty();
  view.agentEnrolled = !router.agentToken.empty();
  view.gpsEnabled = router.gpsEnabled;
  view.gpsDevId = router.gpsDevId;
  if (reading) view.gpsSupported = reading->gpsSupported.value_or(GpsSupport::unknown);
  view.pollSecs = effective_poll_secs(router.pollSecs);
  view.enabled = router.enabled;
  view.capabilities = router_capabilities(router.vendor);
  view.state = reading;
  return view;
}

nlohmann::ordered_json router_view_json(const RouterView& view) {
  auto out = nlohmann::ordered_json::object();
  out["id"] = view.id;
  out["vendor"] = view.vendor;
  out["name"] = view.name;
  out["host"] = view.host;
  out["port"] = view.port;
  out["username"] = view.username;
  out["hasPassword"] = view.hasPassword;
  out["agentEnrolled"] = view.agentEnrolled;
  out["gpsEnabled"] = view.gpsEnabled;
  out["gpsDevId"] = view.gpsDevId;
  write_tristate_member(out, "gpsSupported", view.gpsSupported);
  out["pollSecs"] = view.pollSecs;
  out["enabled"] = view.enabled;
  out["capabilities"] = view.capabilities;
  if (view.state) out["state"] = write_probe_view(*view.state);
  return out;
}

std::vector<std::string> hub_capabilities(const LinkTapConfig& linktap) {
  std::vector<std::string> caps;
  if (!linktap.host.empty() && !linktap.gwId.empty() && !linktap.devIds.empty()) caps.emplace_back("linktap");
  for (const char* cap : {"routers", "sensors", "gps_discover", "web_ui_toggle"}) caps.emplace_back(cap);
  return caps;
}

nlohmann::ordered_json hub_status_json(const HubStatus& status) {
  auto out = nlohmann::ordered_json::object();
  out["hubId"] = status.hubId;
  out["vid"] = status.vid;
  out["name"] = status.name;
  out["enabled"] = status.enabled;
  out["heartbeatSecs"] = status.heartbeatSecs;
  out["httpPort"] = status.httpPort;
  out["registered"] = status.registered;
  out["version"] = status.version;
  out["platform"] = status.platform;
  out["uptimeSecs"] = status.uptimeSecs;
  out["keysSynced"] = status.keysSynced;
  out["capabilities"] = status.capabilities;
  out["shellyIngestArmed"] = status.shellyIngestArmed;
  if (status.configDamaged) out["configDamaged"] = *status.configDamaged;
  if (status.updateAvailable) out["updateAvailable"] = *status.updateAvailable;
  if (status.gps) out["gps"] = write_gps_source_view(*status.gps);
  if (status.webVersion) out["webVersion"] = *status.webVersion;
  out["webUiEnabled"] = status.webUiEnabled;
  auto routers = nlohmann::ordered_json::array();
  for (const auto& router : status.routers) routers.push_back(router_view_json(router));
  out["routers"] = std::move(routers);
  auto sensors = nlohmann::ordered_json::array();
  for (const auto& job : status.sensors) sensors.push_back(write_sensor_job(job));
  out["sensors"] = std::move(sensors);
  return out;
}

}  // namespace hub
