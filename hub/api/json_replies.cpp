#include "hub/api/json_replies.hpp"

#include <fmt/format.h>

namespace hub {
namespace {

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

}  // namespace

ApiReply json_reply_document(const nlohmann::ordered_json& document) {
  return reply_of(document);
}

ApiReply json_reply_status(const HubStatus& status) {
  return reply_of(hub_status_json(status));
}

ApiReply json_reply_router(const RouterView& router) {
  return reply_of(router_view_json(router));
}

ApiReply json_reply_routers(const std::vector<RouterView>& routers) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& router : routers) list.push_back(router_view_json(router));
  return reply_of(nlohmann::ordered_json{{"routers", std::move(list)}});
}

ApiReply json_reply_sensors(const std::vector<SensorJobStatus>& jobs) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& job : jobs) list.push_back(write_sensor_job(job));
  return reply_of(nlohmann::ordered_json{{"sensors", std::move(list)}});
}

ApiReply json_reply_sensor_job(const SensorJobStatus& job) {
  return reply_of(write_sensor_job(job));
}

ApiReply json_reply_nmea_discovery(const NmeaDiscoveryResult& result) {
  return reply_of(write_nmea_discovery_result(result));
}

ApiReply json_reply_value(const nlohmann::json& value) {
  return reply_of(value);
}

}  // namespace hub
