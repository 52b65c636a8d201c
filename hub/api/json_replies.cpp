/*
 * Turns the API's result types into replies with a JSON body. Each public function first builds a
 * JSON document from its argument, then hands it to one shared encoder, which sets status 200 or
 * answers 500 when encoding fails. A caller that needs another success status changes it on the
 * returned reply.
 */
#include "hub/api/json_replies.hpp"

#include <fmt/format.h>

namespace hub {
namespace {

// A template because both document types come here: ordered_json keeps its members in the order
// given, while json sorts them by name.
template <class Json>
ApiReply reply_of(const Json& document) {
  try {
    // Texts from devices may carry bytes that are not UTF-8: they are shown replaced rather than
    // costing the caller the whole answer.
    return {200, document.dump(-1, ' ', false, Json::error_handler_t::replace)};
  } catch (const nlohmann::json::exception& e) {
    return api_error_reply(500, fmt::format("could not encode the response: {}", e.what()));
  }
}

using json::shown;
using json::when_present;

constexpr json::MemberSpec router_probe_members[] = {
    shown<&RouterProbe::probe>("probe"),
    when_present<&RouterProbe::modem>("modem"),
    when_present<&RouterProbe::wan>("wan"),
    when_present<&RouterProbe::dish>("dish"),
    when_present<&RouterProbe::gpsEnabled>("gpsEnabled"),
    when_present<&RouterProbe::fix>("fix"),
    shown<&RouterProbe::gpsSupported>("gpsSupported"),
    shown<&RouterProbe::capabilities>("capabilities"),
};

constexpr json::RecordSpec router_probe_spec{"RouterProbe", router_probe_members, 0};

}  // namespace

// Chosen by the type of its empty tag argument. The returned reference stays valid because the
// spec has static storage.
const json::RecordSpec& record_spec(std::type_identity<RouterProbe>) {
  return router_probe_spec;
}

ApiReply json_reply_status(const HubStatus& status) {
  return reply_of(hub_status_json(status));
}

ApiReply json_reply_router(const RouterView& router) {
  return reply_of(router_view_json(router));
}

// The list is wrapped in an object, not sent as a bare array, so other members can be added beside
// it.
ApiReply json_reply_routers(const std::vector<RouterView>& routers) {
  return reply_of(nlohmann::ordered_json{{"routers", json::write_value(routers)}});
}

ApiReply json_reply_sensors(const std::vector<SensorJobStatus>& jobs) {
  return reply_of(nlohmann::ordered_json{{"sensors", json::write_value(jobs)}});
}

ApiReply json_reply_sensor_job(const SensorJobStatus& job) {
  return reply_of(write_sensor_job(job));
}

ApiReply json_reply_nmea_discovery(const NmeaDiscoveryResult& result) {
  return reply_of(write_nmea_discovery_result(result));
}

ApiReply json_reply_router_probe(const RouterProbe& probe) {
  return reply_of(to_ordered_json(probe));
}

ApiReply json_reply_apn(const ApnView& apn) {
  return reply_of(to_ordered_json(apn));
}

// Members come out sorted by name: "ok" follows "coalesced" however the caller lists them.
ApiReply json_reply_value(const nlohmann::json& value) {
  return reply_of(value);
}

}  // namespace hub
