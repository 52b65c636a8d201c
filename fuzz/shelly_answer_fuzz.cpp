// Fuzz target: any body a Shelly sensor could answer an RPC with, as an answer and as the digest
// challenge of a 401 (in its body, and as the text of its WWW-Authenticate header), through the
// readers and the copies and writes the hub then makes of it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "hub/sensors/shelly_rpc_reply.hpp"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void touched(const nlohmann::json& value) {
  const nlohmann::json copy = value;
  require(copy == value);
  (void)copy.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const nlohmann::json reply = hub::read_rpc_body(body);
  require(!reply.is_discarded());

  const auto answer = hub::read_rpc_answer(reply);
  if (answer.error) {
    require(answer.result.is_null());
  } else {
    touched(answer.result);
  }

  // A 401's challenge sits in the error object or in the body itself; its nonce goes into the
  // digest as text.
  const nlohmann::json& challenge_in = reply.is_object() && reply.contains("error") ? reply["error"] : reply;
  if (const auto challenge = hub::read_auth_challenge(challenge_in)) {
    touched(challenge->nonce);
  }
  // The challenge's own text, as a sensor could put anything there.
  (void)hub::read_auth_challenge(nlohmann::json{{"message", std::string(body)}});
  if (const auto challenge = hub::read_header_challenge(body)) {
    require(!challenge->nonce.is_string() || !challenge->nonce.get_ref<const std::string&>().empty());
    touched(challenge->nonce);
  }
  return 0;
}
