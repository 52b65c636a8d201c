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
  nlohmann::json nonce;  // as the sensor sent it: a number, or a text (firmware 2.0 sends Base64)
  bool stale = false;    // the nonce answered had expired: this is a new one to answer with
};

// A reply body as JSON; null when it is not JSON or nests deeper than any sensor answers.
nlohmann::json read_rpc_body(std::string_view body);

// The challenge of a 401's WWW-Authenticate header, as the sensors send it over HTTP with an
// empty body: scheme Digest (any letter case), "realm" and a non-empty "nonce" (quoted or not),
// "algorithm" SHA-256 when named, "stale=true" for an expired nonce. A nonce of digits without a
// leading zero, at most 15 of them, is a number (as firmware 1.x sends it); any other is text.
std::optional<AuthChallenge> read_header_challenge(std::string_view header);

// The realm and nonce of a 401 reply's body: the JSON text of the challenge as the body's
// "message", or under "error"."message" as the sensors' WebSocket frames carry it (the same depth
// limit); none when that does not hold a text realm and a nonce.
std::optional<AuthChallenge> read_auth_challenge(const nlohmann::json& body);

// A 401's challenge: the header's when it holds one, else the body's.
std::optional<AuthChallenge> read_reply_challenge(std::optional<std::string_view> header, const nlohmann::json& body);

// The outcome of a reply body (not a 401): an "error" member makes the call fail with its text
// "message" (or "rpc error"); otherwise the result is "result", or the whole body without one.
struct RpcAnswer {
  nlohmann::json result;
  std::optional<std::string> error;
};
RpcAnswer read_rpc_answer(const nlohmann::json& body);

}  // namespace hub
