#include "hub/sensors/shelly_rpc_reply.hpp"

#include "hub/net/peer_json.hpp"

namespace hub {

using Json = nlohmann::json;

Json read_rpc_body(std::string_view body) {
  Json parsed = parse_peer_json(body);
  return parsed.is_discarded() ? Json(nullptr) : parsed;
}

std::optional<AuthChallenge> read_auth_challenge(const Json& body) {
  if (!body.is_object()) return std::nullopt;
  const auto message = body.find("message");
  if (message == body.end() || !message->is_string()) return std::nullopt;
  const Json parsed = parse_peer_json(message->get_ref<const std::string&>());
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  const auto realm = parsed.find("realm");
  const auto nonce = parsed.find("nonce");
  if (realm == parsed.end() || !realm->is_string() || nonce == parsed.end()) return std::nullopt;
  return AuthChallenge{realm->get<std::string>(), *nonce};
}

RpcAnswer read_rpc_answer(const Json& body) {
  if (body.is_object()) {
    if (const auto error = body.find("error"); error != body.end()) {
      if (error->is_object()) {
        const auto message = error->find("message");
        if (message != error->end() && message->is_string()) return {nullptr, message->get<std::string>()};
      }
      return {nullptr, std::string("rpc error")};
    }
    if (const auto result = body.find("result"); result != body.end()) return {*result, std::nullopt};
  }
  return {body, std::nullopt};
}

}  // namespace hub
