/*
 * Makes one JSON-RPC call to a sensor and signs in only when asked to. shelly_rpc first sends the
 * request bare; on a 401 it sends the same request again with an auth object computed from the
 * sensor's challenge. The final body is then read as a result or an error. Failures come back as
 * values that carry their kind, whichever step they arise in.
 */
#include "hub/sensors/shelly_rpc.hpp"

#include <openssl/rand.h>

#include <fmt/format.h>

#include "common/sha256.hpp"
#include "hub/net/url_target.hpp"

namespace hub {

using Json = nlohmann::json;

namespace {

// Invalid UTF-8 in a string is written as the replacement character instead of making dump throw.
std::string dump_compact(const Json& value) {
  // nlohmann::json keeps object members in byte order of their names, nested objects included.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// RAND_bytes returns 1 on success only, and otherwise the bytes are not used. The first byte is
// the highest: 01 02 03 04 gives 0x01020304 on every platform.
std::optional<std::uint32_t> random_u32() {
  unsigned char bytes[4];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

}  // namespace

std::string rpc_request_text(std::string_view method, const Json& params, const Json* auth) {
  Json request = Json::object();
  if (auth != nullptr) request["auth"] = *auth;
  request["id"] = 1;
  request["method"] = method;
  request["params"] = params;
  return dump_compact(request);
}

Json digest_auth(std::string_view realm, std::string_view password, const Json& nonce, std::uint32_t cnonce) {
  // A string nonce is hashed without its JSON quotes and a number as its digits, while the auth
  // object returns the nonce in the type it came in.
  const std::string nonce_text = nonce.is_string() ? nonce.get<std::string>() : dump_compact(nonce);
  const std::string ha1 = common::sha256_hex(fmt::format("admin:{}:{}", realm, password));
  const std::string ha2 = common::sha256_hex("dummy_method:dummy_uri");
  const std::string response = common::sha256_hex(fmt::format("{}:{}:1:{}:auth:{}", ha1, nonce_text, cnonce, ha2));
  Json auth = Json::object();
  auth["algorithm"] = "SHA-256";
  // Must be the number that went into the hash, because the sensor recomputes the response from
  // these members.
  auth["cnonce"] = cnonce;
  auth["nonce"] = nonce;
  auth["realm"] = realm;
  auth["response"] = response;
  auth["username"] = "admin";
  return auth;
}

RpcResult read_rpc_reply(const Json& body) {
  RpcAnswer answer = read_rpc_answer(body);
  if (answer.error) return std::unexpected(RpcError{RpcFailure::refused, std::move(*answer.error)});
  return std::move(answer.result);
}

boost::asio::awaitable<std::expected<LanHttpResponse, LanHttpError>> send_rpc_request(const LanHttpClient& client,
                                                                                      const std::string& url,
                                                                                      std::string_view method,
                                                                                      const Json& params,
                                                                                      const Json* auth) {
  LanHttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = rpc_request_text(method, params, auth);
  request.timeout = shelly_exchange_limit;
  co_return co_await client.send(std::move(request));
}

// The arguments are taken by value so that they live in the coroutine's frame across the awaits;
// send_rpc_request gets references to them.
boost::asio::awaitable<RpcResult> shelly_rpc(const LanHttpClient& client, std::string host, std::string method,
                                             Json params, std::string password) {
  const auto fail = [](RpcFailure kind, std::string text) { return std::unexpected(RpcError{kind, std::move(text)}); };
  // Checked first because the host goes into the URL unescaped.
  if (!is_lan_host_text(host)) {
    co_return fail(RpcFailure::not_sent,
                   "the sensor's host must be a host name or IPv4 address with an optional :port");
  }
  const std::string url = fmt::format("http://{}/rpc", host);
  auto reply = co_await send_rpc_request(client, url, method, params, nullptr);
  if (!reply) co_return fail(RpcFailure::no_answer, reply.error().text);
  if (reply->status == 401) {
    if (password.empty()) {
      co_return fail(RpcFailure::password_missing, "the sensor is password-protected and no password was given");
    }
    auto challenge = read_reply_challenge(reply->header("WWW-Authenticate"), read_rpc_body(reply->body));
    if (!challenge) co_return fail(RpcFailure::sign_in_unknown, "auth challenge not understood");
    // Each challenge is answered once; a nonce that expired meanwhile comes back with a new one
    // marked stale, which is answered once more.
    for (bool answered_stale = false;;) {
      // A new cnonce for each signed request, also when a stale nonce is replaced.
      const auto cnonce = random_u32();
      if (!cnonce) co_return fail(RpcFailure::not_sent, "the system's random source failed");
      const Json auth = digest_auth(challenge->realm, password, challenge->nonce, *cnonce);
      reply = co_await send_rpc_request(client, url, method, params, &auth);
      if (!reply) co_return fail(RpcFailure::no_answer, reply.error().text);
      if (reply->status != 401) break;
      challenge = read_reply_challenge(reply->header("WWW-Authenticate"), read_rpc_body(reply->body));
      // A 401 that is not marked stale means that the digest itself was refused. A second stale
      // one ends the call too, so there are at most three exchanges: bare, signed, and signed
      // again with the new nonce.
      if (answered_stale || !challenge || !challenge->stale) {
        co_return fail(RpcFailure::password_refused, "the sensor refused the password");
      }
      answered_stale = true;
    }
  }
  // Statuses other than 401 are not told apart here; the body decides between result and error.
  co_return read_rpc_reply(read_rpc_body(reply->body));
}

}  // namespace hub
