#pragma once

// The hub's client for a Shelly sensor's JSON-RPC interface: one POST of a request object to
// "http://{host}/rpc" per call, with the sensor's SHA-256 digest authentication when it answers
// 401 (user "admin", the challenge read from the reply's JSON-RPC error). Keeps nothing between
// calls and logs nothing: every failure is one sentence for the caller.
// The twin of app/web/devices/shelly/shelly_rpc.ts for the digest sign-in: the same response,
// tested from common/testdata/shelly_digest.json.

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

using RpcResult = std::expected<nlohmann::json, std::string>;

// The request object, compact with its members in byte order of their names: "auth" (only when
// given), "id" 1, "method", "params".
std::string rpc_request_text(std::string_view method, const nlohmann::json& params, const nlohmann::json* auth);

// The "auth" object for a challenge: HA1 of "admin:realm:password", HA2 of the fixed
// "dummy_method:dummy_uri", nonce count 1.
nlohmann::json digest_auth(std::string_view realm, std::string_view password, const nlohmann::json& nonce,
                           std::uint32_t cnonce);

// The result of a reply body (not a 401): an "error" member makes the call fail with its text
// "message" (or "rpc error"); otherwise "result", or the whole body without one.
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
