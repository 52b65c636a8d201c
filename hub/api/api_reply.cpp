/*
 * Builds the JSON error body for an endpoint and turns a reply into the HTTP response.
 */
#include "hub/api/api_reply.hpp"

#include <nlohmann/json.hpp>

namespace hub {

ApiReply api_error_reply(std::uint16_t status, std::string_view text) {
  nlohmann::json body = nlohmann::json::object();
  body["error"] = std::string(text);
  // Bytes that are not valid UTF-8 become U+FFFD; the default handler would throw on them.
  return {status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

HttpResponse api_reply_response(ApiReply reply) {
  HttpResponse response;
  response.status = reply.status >= 100 && reply.status <= 999 ? reply.status : 500;
  if (!reply.body.empty()) {
    response.headers.add_view("Content-Type", "application/json");
    response.body = std::move(reply.body);
  }
  return response;
}

}  // namespace hub
