// Fuzz target: any bytes a LAN peer can send to the desktop app's webhook receiver, read as the
// receiver reads them (one request after another on the connection, with its body cap), and every
// request's target through the routes, the query decoding and the events of a served request.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <nlohmann/json.hpp>

#include "app/native/webhook_request.hpp"
#include "common/alarm_events.hpp"
#include "common/utf8_text.hpp"

namespace {

namespace http = boost::beast::http;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void check_outcome(const app::native::WebhookOutcome& outcome, std::string_view peer_ip, bool peer_on_lan) {
  using http::status;
  require(outcome.status == status::ok || outcome.status == status::forbidden || outcome.status == status::not_found ||
          outcome.status == status::method_not_allowed);
  require((outcome.status == status::method_not_allowed) == !outcome.allow.empty());
  if (outcome.status != status::ok) {
    require(!outcome.flood_alarm && !outcome.shelly_event);
    return;
  }
  require(peer_on_lan);
  if (!outcome.shelly_event) {
    require(outcome.flood_alarm);  // the flood path
    return;
  }
  const nlohmann::json& event = *outcome.shelly_event;
  require(event.is_object() && event.size() == 4);
  for (const char* key : {"device", "event", "ip", "vid"}) require(event.contains(key) && event[key].is_string());
  require(event["ip"] == peer_ip);
  require(outcome.flood_alarm == common::is_alarm_event(event["event"].get<std::string>()));
  // What the page receives: the strict writer throws on text that is not UTF-8.
  (void)event.dump();
}

void route(const http::request<http::string_body>& req) {
  const std::string_view target(req.target().data(), req.target().size());
  for (const auto& [peer, on_lan] : {std::pair{"192.168.1.20", true}, std::pair{"203.0.113.7", false}}) {
    check_outcome(app::native::route_webhook(req.method(), target, peer, on_lan), peer, on_lan);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view wire(reinterpret_cast<const char*>(data), size);

  // The connection: requests one after the other until the bytes end or one cannot be read.
  std::string_view rest = wire;
  while (!rest.empty()) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(app::native::webhook_body_cap);
    parser.eager(true);
    boost::beast::error_code ec;
    while (!rest.empty() && !parser.is_done()) {
      const std::size_t used = parser.put(boost::asio::buffer(rest.data(), rest.size()), ec);
      rest.remove_prefix(used);
      if (ec || used == 0) break;
    }
    if (!parser.is_done() && (!ec || ec == http::error::need_more)) {
      ec = {};
      parser.put_eof(ec);  // the peer closed the connection
    }
    if (!parser.is_done()) break;
    const auto& req = parser.get();
    require(req.body().size() <= app::native::webhook_body_cap);
    route(req);
    if (ec) break;
  }

  // The same bytes as a query string, as a sensor could write any.
  for (const auto& [key, value] : app::native::decode_webhook_query(wire)) {
    require(common::is_valid_utf8(key) && common::is_valid_utf8(value));
  }
  return 0;
}
