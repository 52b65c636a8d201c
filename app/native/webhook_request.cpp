/*
 * Turns a request's method and target into the answer's status and the events to raise, without
 * doing any input or output. The path picks the route, then the method and the LAN test are
 * checked in that order, and a Shelly query is decoded into the payload whose event text decides
 * the alarm.
 */
#include "app/native/webhook_request.hpp"

#include <utility>

#include "common/alarm_events.hpp"
#include "common/form_urlencoded.hpp"

namespace app::native {
namespace {

namespace http = boost::beast::http;

constexpr std::string_view flood_path = "/api/webhook/flood";
constexpr std::string_view shelly_path = "/api/shelly";

}  // namespace

// An unknown path keeps the outcome's default, 404 with no events.
WebhookOutcome route_webhook(http::verb method, std::string_view target, std::string_view peer_ip, bool peer_on_lan) {
  const auto question = target.find('?');
  const std::string_view path = target.substr(0, question);
  // The test for npos is needed: npos + 1 wraps to 0 and would make the whole target the query.
  const std::string_view query = question == std::string_view::npos ? "" : target.substr(question + 1);

  WebhookOutcome outcome;
  bool allowed = false;
  if (path == flood_path) {
    outcome.allow = "POST";
    allowed = method == http::verb::post;
  } else if (path == shelly_path) {
    outcome.allow = "GET,HEAD,POST";
    allowed = method == http::verb::get || method == http::verb::head || method == http::verb::post;
  } else {
    return outcome;
  }
  if (!allowed) {
    outcome.status = http::status::method_not_allowed;
    return outcome;
  }
  // Only a 405 carries the list of methods.
  outcome.allow = {};
  if (!peer_on_lan) {
    outcome.status = http::status::forbidden;
    return outcome;
  }
  outcome.status = http::status::ok;
  if (path == flood_path) {
    outcome.flood_alarm = true;
  } else {
    auto object = shelly_event_object(decode_webhook_query(query), peer_ip);
    // Judged on the decoded text, so "flood%2Ealarm" counts as "flood.alarm".
    outcome.flood_alarm = common::is_alarm_event(object["event"].get<std::string>());
    outcome.shelly_event = std::move(object);
  }
  return outcome;
}

std::map<std::string, std::string> decode_webhook_query(std::string_view query) {
  std::map<std::string, std::string> out;
  for (auto& [key, value] : common::form_pairs(query)) out.insert_or_assign(std::move(key), std::move(value));
  return out;
}

nlohmann::json shelly_event_object(const std::map<std::string, std::string>& query, std::string_view peer_ip) {
  // A missing key reads as an empty text, so the payload has all its members.
  const auto value = [&](const char* key) {
    auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
  };
  // A JSON object keeps its members in name order: device, event, ip, vid.
  return nlohmann::json{
      {"device", value("device")}, {"event", value("event")}, {"ip", std::string(peer_ip)}, {"vid", value("vid")}};
}

}  // namespace app::native
