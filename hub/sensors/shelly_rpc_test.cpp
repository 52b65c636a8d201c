/*
 * Tests the RPC client at two levels: pure functions that build a request, compute a digest or
 * read a challenge, and whole calls made over HTTP to a local peer. FakeShelly plays a sensor and
 * records each exchange, while RawPeer returns fixed bytes for replies a sensor would not send.
 * Most whole calls go through call(), which runs the coroutine to its end, so a test can look at
 * the peer's recorded requests right afterwards. Cases shared with the web page's client are
 * loaded from JSON files in common/testdata.
 */
#include "hub/sensors/shelly_rpc.hpp"

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "testing/build_paths.hpp"
#include "testing/fake_linktap_gateway.hpp"
#include "testing/fake_shelly.hpp"
#include "testing/sensor_test_support.hpp"

namespace hub {
namespace {

using Json = nlohmann::json;
using sensor_test::run_task;
using testing_support::FakeShelly;

// A raw HTTP peer that answers every request with the same bytes, for replies no sensor sends.
using RawPeer = testing_support::FakeLinkTapGateway;

// Content-Length is taken from the body's size, so an empty body and one of two million brackets
// are both framed correctly, and the connection closes after one reply. A call that is challenged
// and tries again therefore has to connect anew.
std::string raw_reply(int status, std::string_view body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

RpcResult call(const std::string& host, const std::string& method, const std::string& password = "",
               Json params = Json::object()) {
  // A new client for each call keeps connections of one call out of the next.
  const auto client = sensor_test::sensor_client();
  return run_task(shelly_rpc(client, host, method, std::move(params), password));
}

// A reply that a raw peer serves, and what a call reads from it: the result as JSON, or none for
// the error.
struct ReplyCase {
  int status;
  std::string body;
  // Empty means the call must fail, and only then are `error` and `kind` compared. The text "null"
  // is different: the call succeeds with a JSON null.
  std::optional<std::string> result;
  std::string error;
  RpcFailure kind = RpcFailure::refused;
};

// `shown` names the case in failure messages.
void expect_reply(const ReplyCase& c, std::string_view shown) {
  RawPeer peer;
  const std::string bytes = raw_reply(c.status, c.body);
  // The responder holds its own copy of the reply and gives it to every request, so a second try
  // would see the same answer as the first.
  peer.set_responder([bytes](const std::string&) { return bytes; });
  const auto result = call(peer.host(), "Shelly.GetDeviceInfo", "pw");
  if (c.result) {
    // A failed ASSERT leaves only this helper, not the test that called it; the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop at the first bad case.
    ASSERT_TRUE(result) << shown << " " << result.error().text;
    EXPECT_EQ(*result, Json::parse(*c.result)) << shown;
  } else {
    ASSERT_FALSE(result) << shown;
    EXPECT_EQ(result.error().text, c.error) << shown;
    EXPECT_EQ(result.error().kind, c.kind) << shown;
  }
}

// The members are given as urls, cid, enable and must come out as cid, enable, urls. Comparing
// whole strings also catches added spaces. A null auth pointer leaves the member out, and empty
// params are still sent as {}.
TEST(ShellyRpc, TheRequestObjectIsCompactWithMembersInByteOrder) {
  EXPECT_EQ(rpc_request_text("Webhook.Create", Json{{"urls", {"u"}}, {"cid", 0}, {"enable", true}}, nullptr),
            R"({"id":1,"method":"Webhook.Create","params":{"cid":0,"enable":true,"urls":["u"]}})");
  const Json auth = {{"realm", "r"}, {"nonce", 5}};
  EXPECT_EQ(rpc_request_text("Shelly.GetDeviceInfo", Json::object(), &auth),
            R"({"auth":{"nonce":5,"realm":"r"},"id":1,"method":"Shelly.GetDeviceInfo","params":{}})");
}

TEST(ShellyRpc, TheDigestFollowsTheChallengeNonceAsSent) {
  // A numeric nonce must stay a number in the auth object, without quotes. The fixed client nonce,
  // 42, makes the response repeatable, so it can be compared with a stored hash.
  const Json number = digest_auth("shellyflood-a1b2c3d4e5f6", "s3cret", Json(1767225600), 42);
  EXPECT_EQ(number.dump(),
            R"({"algorithm":"SHA-256","cnonce":42,"nonce":1767225600,"realm":"shellyflood-a1b2c3d4e5f6",)"
            R"("response":"953338c23ac0ac621d4d342f68ed750365e3fa04c33cf6ac31b06c34f6290967","username":"admin"})");
  // Only the nonce differs from the call above, so the other hash shows that it takes part in the
  // digest.
  const Json text = digest_auth("shellyflood-a1b2c3d4e5f6", "s3cret", Json("abc"), 42);
  EXPECT_EQ(text["nonce"], "abc");
  EXPECT_EQ(text["response"], "61f241ad2b503f7595c81048bf37b4637fc079fbefab67ddd4945e26ecc560d9");
}

// The cases the front end's digest is tested from too (app/web/devices/shelly/shelly_rpc.test.ts).
TEST(ShellyRpc, TheDigestAnswersTheSharedCases) {
  std::ifstream in(testing_support::source_path("common/testdata/shelly_digest.json"));
  ASSERT_TRUE(in) << "common/testdata/shelly_digest.json";
  const Json cases = Json::parse(in)["cases"];
  // Without this check an empty case list would let the loop below pass without testing anything.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const Json auth = digest_auth(c["realm"].get<std::string>(), c["password"].get<std::string>(), c["nonce"],
                                  c["cnonce"].get<std::uint32_t>());
    EXPECT_EQ(auth["response"], c["response"]) << c["name"];
    EXPECT_EQ(auth["nonce"], c["nonce"]) << c["name"];
  }
}

TEST(ShellyRpc, AChallengeNeedsARealmAndANonceInsideItsMessageText) {
  // The "message" member must be a string that itself contains JSON, hence the doubled quoting. A
  // null nonce counts as present, while an object in place of the string, a missing nonce or a
  // numeric realm makes the challenge unreadable.
  const struct {
    const char* body;
    bool readable;
  } cases[] = {
      {R"({"message":"{\"realm\":\"r\",\"nonce\":7}"})", true},
      {R"({"message":"{\"realm\":\"r\",\"nonce\":null}"})", true},
      {R"({"message":{"realm":"r","nonce":7}})", false},
      {R"({"message":"{\"realm\":\"r\"}"})", false},
      {R"({"message":"{\"realm\":7,\"nonce\":7}"})", false},
      {R"({"message":"not json"})", false},
      {R"([])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_auth_challenge(Json::parse(c.body)).has_value(), c.readable) << c.body;
}

TEST(ShellyRpc, AnOpenSensorIsAskedOnceAndNeverGetsAnAuthObject) {
  FakeShelly sensor;
  const auto info = call(sensor.host(), "Shelly.GetDeviceInfo", "a password anyway");
  ASSERT_TRUE(info) << info.error().text;
  EXPECT_EQ((*info)["id"], "shellyflood-a1b2c3d4e5f6");
  // One request is enough even though a password was given: the password alone must not cause a
  // sign-in, only a challenge from the sensor does.
  ASSERT_EQ(sensor.received().size(), 1u);
  EXPECT_FALSE(sensor.received()[0].request.contains("auth"));
}

TEST(ShellyRpc, AProtectedSensorTakesTheDigestOnTheSecondTryWithAFreshClientNonce) {
  FakeShelly sensor(FakeShelly::Options().with_password("s3cret"));
  ASSERT_TRUE(call(sensor.host(), "Webhook.List", "s3cret"));
  ASSERT_TRUE(call(sensor.host(), "Webhook.List", "s3cret"));
  const auto received = sensor.received();
  // Two calls of two requests each: entries 0 and 2 are the unsigned first tries, 1 and 3 the
  // signed ones. The second call starts unsigned again, so no challenge is carried over from the
  // first.
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0].http_status, 401);
  EXPECT_FALSE(received[0].request.contains("auth"));
  EXPECT_EQ(received[1].http_status, 200);
  EXPECT_EQ(received[1].request["id"], 1);
  EXPECT_EQ(received[1].request["auth"]["username"], "admin");
  EXPECT_TRUE(received[1].request["auth"]["nonce"].is_string());
  // Entries 1 and 3 are the signed requests of separate calls, so a client nonce that is fixed or
  // reused fails here.
  EXPECT_NE(received[1].request["auth"]["cnonce"], received[3].request["auth"]["cnonce"]);
  EXPECT_EQ(sensor.methods(), (std::vector<std::string>{"Webhook.List", "Webhook.List"}));

  // A wrong password and no password are told apart by kind, because the wiring code picks its
  // advice to the user from it.
  const auto refused = call(sensor.host(), "Webhook.List", "wrong");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "the sensor refused the password");
  EXPECT_EQ(refused.error().kind, RpcFailure::password_refused);
  const auto missing = call(sensor.host(), "Webhook.List");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "the sensor is password-protected and no password was given");
  EXPECT_EQ(missing.error().kind, RpcFailure::password_missing);
}

Json shared_challenges() {
  std::ifstream in(testing_support::source_path("common/testdata/shelly_challenges.json"));
  // Throws instead of using ASSERT_TRUE, which googletest allows only in functions that return
  // void.
  if (!in) throw std::runtime_error("common/testdata/shelly_challenges.json");
  return Json::parse(in);
}

// Puts a challenge in the form of the shared file's "challenge" entries, with null for none, so
// that one comparison covers realm, nonce with its JSON type, and the stale flag.
Json challenge_json(const std::optional<AuthChallenge>& challenge) {
  if (!challenge) return nullptr;
  return Json{{"realm", challenge->realm}, {"nonce", challenge->nonce}, {"stale", challenge->stale}};
}

// The page's client reads the same cases (app/web/devices/shelly/shelly_rpc.test.ts).
TEST(ShellyRpc, TheChallengeIsReadFromTheSharedHeadersAndBodies) {
  const Json shared = shared_challenges();
  ASSERT_FALSE(shared.at("headers").empty());
  for (const auto& c : shared.at("headers")) {
    const std::string header = c.at("header").get<std::string>();
    EXPECT_EQ(challenge_json(read_header_challenge(header)), c.at("challenge")) << c.at("name");
    // A header that holds a challenge comes before the body's; one that does not leaves the body's.
    const Json body = {{"error", {{"code", 401}, {"message", R"({"realm":"from-body","nonce":1})"}}}};
    // The realm shows which source was used: "from-body" may appear only where the shared file
    // says that the header holds no challenge.
    const Json either = challenge_json(read_reply_challenge(header, body));
    EXPECT_EQ(either.at("realm"), c.at("challenge").is_null() ? Json("from-body") : c.at("challenge").at("realm"))
        << c.at("name");
  }
  ASSERT_FALSE(shared.at("bodies").empty());
  for (const auto& c : shared.at("bodies")) {
    EXPECT_EQ(challenge_json(read_auth_challenge(c.at("body"))), c.at("challenge")) << c.at("name");
    // With no header at all, the combined reader must give the same as the body reader alone.
    EXPECT_EQ(challenge_json(read_reply_challenge(std::nullopt, c.at("body"))), c.at("challenge")) << c.at("name");
  }
}

// The stand-in answers as each device of the shared file does; the page's client is tested
// against the page's stand-in from the same entries (shelly_rpc.dom.test.ts).
TEST(ShellyRpc, EveryDeviceOfTheSharedCasesOpensToItsPasswordOnly) {
  const Json shared = shared_challenges();
  const Json& devices = shared.at("devices");
  ASSERT_FALSE(devices.empty());
  for (const auto& device : devices) {
    const std::string name = device.at("name").get<std::string>();
    FakeShelly sensor(FakeShelly::Options().with_password("s3cret").with_challenges(device));
    const auto hooks = call(sensor.host(), "Webhook.List", "s3cret");
    ASSERT_TRUE(hooks) << name << ": " << hooks.error().text;
    EXPECT_EQ((*hooks)["hooks"], Json::array()) << name;
    const auto received = sensor.received();
    // The number of HTTP requests comes from the entry, since a device may need more than the
    // usual two before it accepts the digest.
    ASSERT_EQ(received.size(), device.at("exchanges").get<std::size_t>()) << name;
    // The last request is the accepted one. Its nonce must keep the type the device uses: text for
    // "base64" entries, not text for the others.
    const Json& nonce = received.back().request["auth"]["nonce"];
    EXPECT_EQ(nonce.is_string(), device.at("nonces") == "base64") << name << " " << nonce;
    EXPECT_EQ(received.back().http_status, 200) << name;
    EXPECT_EQ(sensor.methods(), std::vector<std::string>{"Webhook.List"}) << name;

    const auto wrong = call(sensor.host(), "Webhook.List", "not it");
    ASSERT_FALSE(wrong) << name;
    EXPECT_EQ(wrong.error().kind, RpcFailure::password_refused) << name;
    const auto none = call(sensor.host(), "Webhook.List");
    ASSERT_FALSE(none) << name;
    EXPECT_EQ(none.error().kind, RpcFailure::password_missing) << name;
    // The device's information is never protected.
    const auto info = call(sensor.host(), "Shelly.GetDeviceInfo");
    ASSERT_TRUE(info) << name;
    EXPECT_EQ((*info)["auth_en"], true) << name;
  }
}

TEST(ShellyRpc, AStaleChallengeIsAnsweredOnceMoreAndNoMore) {
  RawPeer peer;
  // Every answer is a 401 marked stale, so a client that tried again for as long as it saw the
  // mark would never finish.
  peer.set_responder([](const std::string&) {
    return std::string(
        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest qop=\"auth\", realm=\"shellyflood-a1b2c3d4e5f6\", "
        "nonce=\"bm9uY2U=\", algorithm=SHA-256, stale=true\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  });
  const auto result = call(peer.host(), "Webhook.List", "s3cret");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text, "the sensor refused the password");
  EXPECT_EQ(result.error().kind, RpcFailure::password_refused);
  const auto requests = peer.requests();
  // Three requests: one unsigned, one that answers the challenge, and one more because the reply
  // to that was marked stale. The third reply is marked stale too, but ends the call as a refused
  // password.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].find("\"auth\""), std::string::npos);
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_NE(requests[i].find(R"("nonce":"bm9uY2U=")"), std::string::npos) << requests[i];
  }
}

TEST(ShellyRpc, RepliesAreReadByTheirBodyNotTheirStatus) {
  // A 404 or 500 with a result succeeds, and a body that is not JSON gives a null result under
  // status 200. An empty error message is still text and is kept as it is, while a null error or a
  // numeric message becomes "rpc error". A 401 stands apart: without a readable challenge it fails
  // as sign_in_unknown.
  const ReplyCase cases[] = {
      {200, R"({"id":1,"result":{"a":1}})", R"({"a":1})", ""},
      {200, R"({"id":1,"result":null})", "null", ""},
      {200, R"({"bare":true})", R"({"bare":true})", ""},
      {200, "not json", "null", ""},
      {200, "", "null", ""},
      {404, R"({"result":5})", "5", ""},
      {500, R"({"result":5})", "5", ""},
      {200, R"({"error":null})", std::nullopt, "rpc error"},
      {200, R"({"error":{"code":-103,"message":""}})", std::nullopt, ""},
      {200, R"({"error":{"code":-103,"message":"No free slots"}})", std::nullopt, "No free slots"},
      {200, R"({"error":{"code":-103,"message":7}})", std::nullopt, "rpc error"},
      {401, R"({"error":{"code":401,"message":{"realm":"r","nonce":1}}})", std::nullopt,
       "auth challenge not understood", RpcFailure::sign_in_unknown},
      {401, "", std::nullopt, "auth challenge not understood", RpcFailure::sign_in_unknown},
  };
  // The body goes into the failure messages.
  for (const auto& c : cases) ASSERT_NO_FATAL_FAILURE(expect_reply(c, c.body));
}

TEST(ShellyRpc, AnAnswerNestedDeeperThanAnySensorSendsIsNotJson) {
  // A million levels: the answer's value, once built, would be copied recursively into the
  // result and overflow the stack.
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  // The backslashes are literal here, because this text goes inside a JSON string. The outer body
  // is therefore shallow, and the depth is met only when the message text is parsed in its turn.
  // The last check of this test has 127 arrays inside one object, 128 levels in all, and is still
  // read.
  const std::string deep_nonce = R"({\"realm\":\"r\",\"nonce\":)" + deep + "}";
  const ReplyCase cases[] = {
      {200, R"({"id":1,"result":)" + deep + "}", "null", ""},
      {200, deep, "null", ""},
      {401, R"({"error":{"code":401,"message":")" + deep_nonce + R"("}})", std::nullopt,
       "auth challenge not understood", RpcFailure::sign_in_unknown},
  };
  // A million brackets are too many to show.
  for (const auto& c : cases) ASSERT_NO_FATAL_FAILURE(expect_reply(c, {}));
  // Up to the limit an answer is read as usual.
  EXPECT_TRUE(read_auth_challenge(
      Json{{"message", R"({"realm":"r","nonce":)" + std::string(127, '[') + std::string(127, ']') + "}"}}));
}

TEST(ShellyRpc, TransportFailuresNeverNameTheAddressAndBadHostsSendNothing) {
  RawPeer silent;
  // Giving no reply bytes leaves the request hanging, so the call has to end by its own time
  // limit.
  silent.set_responder([](const std::string&) { return std::nullopt; });
  const auto timed_out = call(silent.host(), "Shelly.GetDeviceInfo");
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().text, "the request timed out");
  EXPECT_EQ(timed_out.error().kind, RpcFailure::no_answer);
  // Nothing is expected to listen on port 1 of the loopback address, so the connection itself
  // fails. The error text must not repeat the address.
  const auto refused = call("127.0.0.1:1", "Shelly.GetDeviceInfo");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text.find("127.0.0.1"), std::string::npos) << refused.error().text;
  EXPECT_EQ(refused.error().kind, RpcFailure::no_answer);
  // Each host would change the request if it were pasted into a URL or header: a path with a
  // query, a space, a user part, and a line break that starts a new header.
  for (const std::string& host :
       std::vector<std::string>{silent.host() + "/x?", "a b", "user@" + silent.host(), "h\r\nX: 1"}) {
    const auto bad = call(host, "Shelly.GetDeviceInfo");
    ASSERT_FALSE(bad) << host;
    EXPECT_EQ(bad.error().kind, RpcFailure::not_sent) << host;
  }
  // Two of the bad hosts contain this peer's real address, so the count proves that they were
  // refused before sending: the one request is the call that timed out.
  EXPECT_EQ(silent.requests().size(), 1u);
}

}  // namespace
}  // namespace hub
