/*
 * Turns stored settings and live readings into the views the local API shows, and describes how
 * each view is written as JSON. The builder functions fill in defaults and reduce passwords and
 * tokens to booleans, so the secrets are gone before any writing starts. The member tables then
 * fix the names, the order and which members may be absent. The record_spec overloads link each
 * view type to its table for the generic writer.
 */
#include "hub/api/status_view.hpp"

#include "hub/position/gps_kinds.hpp"

namespace hub {

namespace {

using json::shown;
using json::when_present;

// The order of the entries is the order in the JSON, here and in the tables below.
constexpr json::MemberSpec gps_source_members[] = {
    shown<&GpsSourceView::kind>("kind"),         shown<&GpsSourceView::host>("host"),
    shown<&GpsSourceView::port>("port"),         shown<&GpsSourceView::protocol>("protocol"),
    shown<&GpsSourceView::username>("username"), shown<&GpsSourceView::devId>("devId"),
    shown<&GpsSourceView::enabled>("enabled"),   shown<&GpsSourceView::hasPassword>("hasPassword"),
};

constexpr json::MemberSpec router_view_members[] = {
    shown<&RouterView::id>("id"),
    shown<&RouterView::vendor>("vendor"),
    shown<&RouterView::name>("name"),
    shown<&RouterView::host>("host"),
    shown<&RouterView::port>("port"),
    shown<&RouterView::username>("username"),
    shown<&RouterView::hasPassword>("hasPassword"),
    shown<&RouterView::agentEnrolled>("agentEnrolled"),
    shown<&RouterView::gpsEnabled>("gpsEnabled"),
    shown<&RouterView::gpsDevId>("gpsDevId"),
    shown<&RouterView::gpsSupported>("gpsSupported"),
    shown<&RouterView::pollSecs>("pollSecs"),
    shown<&RouterView::enabled>("enabled"),
    shown<&RouterView::capabilities>("capabilities"),
    when_present<&RouterView::state>("state"),
};

// The when_present members are the optional ones. Each keeps its place in the order when it has a
// value and takes no place when it has none.
constexpr json::MemberSpec hub_status_members[] = {
    shown<&HubStatus::hubId>("hubId"),
    shown<&HubStatus::vid>("vid"),
    shown<&HubStatus::name>("name"),
    shown<&HubStatus::enabled>("enabled"),
    shown<&HubStatus::heartbeatSecs>("heartbeatSecs"),
    shown<&HubStatus::httpPort>("httpPort"),
    shown<&HubStatus::registered>("registered"),
    shown<&HubStatus::version>("version"),
    shown<&HubStatus::platform>("platform"),
    shown<&HubStatus::uptimeSecs>("uptimeSecs"),
    shown<&HubStatus::keysSynced>("keysSynced"),
    shown<&HubStatus::capabilities>("capabilities"),
    shown<&HubStatus::shellyIngestArmed>("shellyIngestArmed"),
    when_present<&HubStatus::configDamaged>("configDamaged"),
    when_present<&HubStatus::updateAvailable>("updateAvailable"),
    when_present<&HubStatus::gps>("gps"),
    when_present<&HubStatus::webVersion>("webVersion"),
    shown<&HubStatus::webUiEnabled>("webUiEnabled"),
    shown<&HubStatus::routers>("routers"),
    shown<&HubStatus::sensors>("sensors"),
};

constexpr json::RecordSpec gps_source_spec{"GpsSourceView", gps_source_members, 0};
constexpr json::RecordSpec router_view_spec{"RouterView", router_view_members, 0};
constexpr json::RecordSpec hub_status_spec{"HubStatus", hub_status_members, 0};

}  // namespace

// The argument carries only a type, so that overload resolution picks the table. The returned
// reference stays valid because the spec has static storage.
const json::RecordSpec& record_spec(std::type_identity<GpsSourceView>) {
  return gps_source_spec;
}
const json::RecordSpec& record_spec(std::type_identity<RouterView>) {
  return router_view_spec;
}
const json::RecordSpec& record_spec(std::type_identity<HubStatus>) {
  return hub_status_spec;
}

std::optional<GpsSourceView> gps_source_view(const GpsConfig& gps) {
  // With no host the whole "gps" member drops out of the hub status, even if other GPS settings
  // are stored.
  if (gps.host.empty()) return std::nullopt;
  GpsSourceView view;
  view.kind = gps.kind;
  view.host = gps.host;
  const auto* kind = find_gps_kind(gps.kind);
  // A stored port wins, then the default of a known kind, then 443. So "nmea" with port 0 shows
  // 10110, with port 2000 shows 2000, and an unknown kind with port 0 shows 443.
  view.port = gps.port != 0 ? gps.port : kind != nullptr ? kind->default_port : 443;
  view.protocol = gps.protocol.empty() ? "tcp" : gps.protocol;
  view.username = gps.username;
  view.devId = gps.devId;
  view.enabled = gps.enabled;
  view.hasPassword = !gps.password.empty();
  return view;
}

RouterView router_view(const RouterConfig& router, const std::optional<RouterReading>& reading) {
  RouterView view;
  view.id = router.id;
  view.vendor = router.vendor;
  view.name = router.name;
  view.host = router.host;
  // Port 0 means not set, so the vendor's default is shown in its place.
  view.port = router.port != 0 ? router.port : router_default_port(router.vendor);
  const auto default_user = router_default_user(router.vendor);
  // A vendor without a default user shows no username, even when one is stored: "root" on a
  // "starlink" router shows as empty. For other vendors the stored name wins, and an empty one
  // shows the default, such as "admin" for "peplink".
  view.username = default_user.empty() ? "" : router.username.empty() ? std::string(default_user) : router.username;
  view.hasPassword = !router.password.empty();
  view.agentEnrolled = !router.agentToken.empty();
  view.gpsEnabled = router.gpsEnabled;
  view.gpsDevId = router.gpsDevId;
  // Support stays unknown in two cases: the router has no reading yet, or its reading has not
  // settled the question.
  if (reading) view.gpsSupported = reading->gpsSupported.value_or(GpsSupport::unknown);
  // Shows the interval after the polling rules are applied, so a stored 0 appears as 120 and a
  // stored 5 as 30.
  view.pollSecs = effective_poll_secs(router.pollSecs);
  view.enabled = router.enabled;
  view.capabilities = router_capabilities(router.vendor);
  view.state = reading;
  return view;
}

nlohmann::ordered_json router_view_json(const RouterView& view) {
  return to_ordered_json(view);
}

std::vector<std::string> hub_capabilities(const LinkTapConfig& linktap) {
  std::vector<std::string> caps;
  // The ids in devIds are not looked at, so even a single empty one counts as a valve.
  if (!linktap.host.empty() && !linktap.gwId.empty() && !linktap.devIds.empty()) caps.emplace_back("linktap");
  for (const char* cap : {"routers", "sensors", "gps_discover", "web_ui_toggle"}) caps.emplace_back(cap);
  return caps;
}

nlohmann::ordered_json hub_status_json(const HubStatus& status) {
  return to_ordered_json(status);
}

}  // namespace hub
