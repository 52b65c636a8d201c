#pragma once

// What a Shelly sensor answers to one RPC, read without any I/O so that the fuzz target takes the
// same road as the hub: the reply body, the digest challenge of a 401 and the call's outcome.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace hub {

struct AuthChallenge {
  std::string realm;
  nlohmann::json nonce;  // as the sensor sent it
};

// A reply body as JSON; null when it is not JSON or nests deeper than any sensor answers.
nlohmann::json read_rpc_body(std::string_view body);

// The realm and nonce of a 401 reply's body: its "message" text parsed as JSON (with the same
// depth limit); none when that does not hold both.
std::optional<AuthChallenge> read_auth_challenge(const nlohmann::json& body);

// The outcome of a reply body (not a 401): an "error" member makes the call fail with its text
// "message" (or "rpc error"); otherwise the result is "result", or the whole body without one.
struct RpcAnswer {
  nlohmann::json result;
  std::optional<std::string> error;
};
RpcAnswer read_rpc_answer(const nlohmann::json& body);

}  // namespace hub
