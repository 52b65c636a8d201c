/*
 * Builds a Beast request in two steps: start_client_request sets the method, target and headers,
 * then put_client_body reads that method back to decide whether a body length is needed.
 */
#include "hub/net/http_request.hpp"

#include <fmt/format.h>

#include "hub/version.hpp"

namespace hub {

namespace http = boost::beast::http;

HttpClientRequest start_client_request(std::string_view method, const UrlTarget& target) {
  HttpClientRequest msg;
  const auto verb = http::string_to_verb(method);
  if (verb == http::verb::unknown) {
    // Beast has no verb value for such a method, so its text is stored.
    msg.method_string(method);
  } else {
    msg.method(verb);
  }
  msg.target(target.target);
  // Beast writes HTTP/1.1 as 11.
  msg.version(11);
  msg.set(http::field::host, target.host_header);
  msg.set(http::field::user_agent, fmt::format("ovik-hub/{}", hub_version));
  msg.set(http::field::connection, "close");
  return msg;
}

void put_client_body(HttpClientRequest& msg, const std::string& body) {
  const auto verb = msg.method();
  // An empty POST or PUT still gets Content-Length: 0.
  if (!body.empty() || verb == http::verb::post || verb == http::verb::put) {
    msg.body() = body;
    msg.prepare_payload();
  }
}

}  // namespace hub
