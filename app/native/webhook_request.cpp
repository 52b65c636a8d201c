#include "app/native/webhook_request.hpp"

#include "app/native/lan_text.hpp"
#include "common/utf8_text.hpp"

namespace app::native {
namespace {

namespace http = boost::beast::http;

constexpr std::string_view flood_path = "/api/webhook/flood";
constexpr std::string_view shelly_path = "/api/shelly";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string form_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += c;
    }
  }
  return common::decode_utf8_lossy(bytes);
}

}  // namespace

WebhookOutcome route_webhook(http::verb method, std::string_view target, std::string_view peer_ip, bool peer_on_lan) {
  const auto question = target.find('?');
  const std::string_view path = target.substr(0, question);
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
    outcome.flood_alarm = is_flood_event(object["event"].get<std::string>());
    outcome.shelly_event = std::move(object);
  }
  return outcome;
}

std::map<std::string, std::string> decode_webhook_query(std::string_view query) {
  std::map<std::string, std::string> out;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    const std::string_view key = pair.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    out.insert_or_assign(form_decode(key), form_decode(value));
  }
  return out;
}

nlohmann::json shelly_event_object(const std::map<std::string, std::string>& query, std::string_view peer_ip) {
  const auto value = [&](const char* key) {
    auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
  };
  // A JSON object keeps its members in name order: device, event, ip, vid.
  return nlohmann::json{
      {"device", value("device")}, {"event", value("event")}, {"ip", std::string(peer_ip)}, {"vid", value("vid")}};
}

bool is_flood_event(std::string_view event) {
  const std::string lower = lower_for_ascii_match(event);
  for (std::string_view word : {"flood", "leak", "alarm"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace app::native
