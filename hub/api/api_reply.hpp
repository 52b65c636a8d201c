#pragma once

// An endpoint's answer and its HTTP form.

#include <cstdint>
#include <string>
#include <string_view>

#include "hub/api/http_server.hpp"

namespace hub {

struct ApiReply {
  std::uint16_t status = 200;
  std::string body;  // a JSON document, or empty for the status alone
};

// The compact error form {"error":text}, with the text escaped as a JSON string.
ApiReply api_error_reply(std::uint16_t status, std::string_view text);

// The HTTP response: the reply's status when it lies in 100..999, else 500; a non-empty body goes
// out with Content-Type application/json, an empty one with no Content-Type.
HttpResponse api_reply_response(ApiReply reply);

}  // namespace hub
