#pragma once

// The hub's client for a Shelly sensor's JSON-RPC interface: one POST of a request object to
// "http://{host}/rpc" per call, with the sensor's SHA-256 digest authentication when it answers
// 401 (user "admin", the challenge read from the reply's WWW-Authenticate header, else from its
// body; an expired nonce's new challenge, stale=true, is answered once more). Keeps nothing between
// calls and logs nothing: every failure is one sentence for the caller, with what kind it is.
// The twin of app/web/devices/shelly/shelly_rpc.ts for the sign-in: the same response, tested from
// common/testdata/shelly_digest.json, and the same challenges, from
// common/testdata/shelly_challenges.json.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "hub/net/lan_http.hpp"
#include "hub/sensors/shelly_rpc_reply.hpp"

namespace hub {

// Each exchange with a sensor, from connecting to the end of the reply's body.
inline constexpr std::chrono::milliseconds shelly_exchange_limit{3000};

// What kind of failure ended a call, for a caller that tells the user what to do about it.
enum class RpcFailure {
  no_answer,         // the exchange failed: no connection, the time limit, a broken reply
  password_missing,  // the sensor wants a password and none was given
  password_refused,  // the sensor refused the digest of the password given
  sign_in_unknown,   // the sensor's challenge could not be read
  refused,           // the sensor answered the call with an RPC error
  not_sent,          // the host text or the system's random source made the call impossible
};

struct RpcError {
  RpcFailure kind = RpcFailure::refused;
  std::string text;
};

using RpcResult = std::expected<nlohmann::json, RpcError>;

// The request object, compact with its members in byte order of their names: "auth" (only when
// given), "id" 1, "method", "params".
std::string rpc_request_text(std::string_view method, const nlohmann::json& params, const nlohmann::json* auth);

// The "auth" object for a challenge: HA1 of "admin:realm:password", HA2 of the fixed
// "dummy_method:dummy_uri", nonce count 1.
nlohmann::json digest_auth(std::string_view realm, std::string_view password, const nlohmann::json& nonce,
                           std::uint32_t cnonce);

// The result of a reply body (not a 401): an "error" member makes the call fail (refused) with its
// text "message" (or "rpc error"); otherwise "result", or the whole body without one.
RpcResult read_rpc_reply(const nlohmann::json& body);

// One exchange: POSTs the request object to `url` within shelly_exchange_limit.
boost::asio::awaitable<std::expected<LanHttpResponse, LanHttpError>> send_rpc_request(const LanHttpClient& client,
                                                                                      const std::string& url,
                                                                                      std::string_view method,
                                                                                      const nlohmann::json& params,
                                                                                      const nlohmann::json* auth);

// One call. `host` is an address or name with an optional ":port"; a text that could change the
// request's address or line fails before anything is sent.
boost::asio::awaitable<RpcResult> shelly_rpc(const LanHttpClient& client, std::string host, std::string method,
                                             nlohmann::json params, std::string password);

}  // namespace hub
