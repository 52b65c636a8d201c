#include "hub/sensors/shelly_rpc.hpp"

#include <fstream>
#include <optional>
#include <string>
#include <string_view>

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

std::string raw_reply(int status, std::string_view body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

RpcResult call(const std::string& host, const std::string& method, const std::string& password = "",
               Json params = Json::object()) {
  const auto client = sensor_test::sensor_client();
  return run_task(shelly_rpc(client, host, method, std::move(params), password));
}

// A reply that a raw peer serves, and what a call reads from it: the result as JSON, or none for
// the error.
struct ReplyCase {
  int status;
  std::string body;
  std::optional<std::string> result;
  std::string error;
};

// `shown` names the case in failure messages.
void expect_reply(const ReplyCase& c, std::string_view shown) {
  RawPeer peer;
  const std::string bytes = raw_reply(c.status, c.body);
  peer.set_responder([bytes](const std::string&) { return bytes; });
  const auto result = call(peer.host(), "Shelly.GetDeviceInfo", "pw");
  if (c.result) {
    ASSERT_TRUE(result) << shown << " " << result.error();
    EXPECT_EQ(*result, Json::parse(*c.result)) << shown;
  } else {
    ASSERT_FALSE(result) << shown;
    EXPECT_EQ(result.error(), c.error) << shown;
  }
}

TEST(ShellyRpc, TheRequestObjectIsCompactWithMembersInByteOrder) {
  EXPECT_EQ(rpc_request_text("Webhook.Create", Json{{"urls", {"u"}}, {"cid", 0}, {"enable", true}}, nullptr),
            R"({"id":1,"method":"Webhook.Create","params":{"cid":0,"enable":true,"urls":["u"]}})");
  const Json auth = {{"realm", "r"}, {"nonce", 5}};
  EXPECT_EQ(rpc_request_text("Shelly.GetDeviceInfo", Json::object(), &auth),
            R"({"auth":{"nonce":5,"realm":"r"},"id":1,"method":"Shelly.GetDeviceInfo","params":{}})");
}

TEST(ShellyRpc, TheDigestFollowsTheChallengeNonceAsSent) {
  const Json number = digest_auth("shellyflood-a1b2c3d4e5f6", "s3cret", Json(1767225600), 42);
  EXPECT_EQ(number.dump(),
            R"({"algorithm":"SHA-256","cnonce":42,"nonce":1767225600,"realm":"shellyflood-a1b2c3d4e5f6",)"
            R"("response":"953338c23ac0ac621d4d342f68ed750365e3fa04c33cf6ac31b06c34f6290967","username":"admin"})");
  const Json text = digest_auth("shellyflood-a1b2c3d4e5f6", "s3cret", Json("abc"), 42);
  EXPECT_EQ(text["nonce"], "abc");
  EXPECT_EQ(text["response"], "61f241ad2b503f7595c81048bf37b4637fc079fbefab67ddd4945e26ecc560d9");
}

// The cases the front end's digest is tested from too (app/web/devices/shelly/shelly_rpc.test.ts).
TEST(ShellyRpc, TheDigestAnswersTheSharedCases) {
  std::ifstream in(testing_support::source_path("common/testdata/shelly_digest.json"));
  ASSERT_TRUE(in) << "common/testdata/shelly_digest.json";
  const Json cases = Json::parse(in)["cases"];
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const Json auth = digest_auth(c["realm"].get<std::string>(), c["password"].get<std::string>(), c["nonce"],
                                  c["cnonce"].get<std::uint32_t>());
    EXPECT_EQ(auth["response"], c["response"]) << c["name"];
    EXPECT_EQ(auth["nonce"], c["nonce"]) << c["name"];
  }
}

TEST(ShellyRpc, AChallengeNeedsARealmAndANonceInsideItsMessageText) {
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
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ((*info)["id"], "shellyflood-a1b2c3d4e5f6");
  ASSERT_EQ(sensor.received().size(), 1u);
  EXPECT_FALSE(sensor.received()[0].request.contains("auth"));
}

TEST(ShellyRpc, AProtectedSensorTakesTheDigestOnTheSecondTryWithAFreshClientNonce) {
  FakeShelly sensor(FakeShelly::Options().with_password("s3cret"));
  ASSERT_TRUE(call(sensor.host(), "Webhook.List", "s3cret"));
  ASSERT_TRUE(call(sensor.host(), "Webhook.List", "s3cret"));
  const auto received = sensor.received();
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0].http_status, 401);
  EXPECT_FALSE(received[0].request.contains("auth"));
  EXPECT_EQ(received[1].http_status, 200);
  EXPECT_EQ(received[1].request["id"], 1);
  EXPECT_EQ(received[1].request["auth"]["username"], "admin");
  EXPECT_TRUE(received[1].request["auth"]["nonce"].is_number());
  EXPECT_NE(received[1].request["auth"]["cnonce"], received[3].request["auth"]["cnonce"]);
  EXPECT_EQ(sensor.methods(), (std::vector<std::string>{"Webhook.List", "Webhook.List"}));

  EXPECT_EQ(call(sensor.host(), "Webhook.List", "wrong").error(), "the sensor refused the password");
  EXPECT_EQ(call(sensor.host(), "Webhook.List").error(), "the sensor is password-protected and no password was given");
}

TEST(ShellyRpc, RepliesAreReadByTheirBodyNotTheirStatus) {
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
       "auth challenge not understood"},
  };
  // The body goes into the failure messages.
  for (const auto& c : cases) ASSERT_NO_FATAL_FAILURE(expect_reply(c, c.body));
}

TEST(ShellyRpc, AnAnswerNestedDeeperThanAnySensorSendsIsNotJson) {
  // A million levels: the answer's value, once built, would be copied recursively into the
  // result and overflow the stack.
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  const std::string deep_nonce = R"({\"realm\":\"r\",\"nonce\":)" + deep + "}";
  const ReplyCase cases[] = {
      {200, R"({"id":1,"result":)" + deep + "}", "null", ""},
      {200, deep, "null", ""},
      {401, R"({"error":{"code":401,"message":")" + deep_nonce + R"("}})", std::nullopt,
       "auth challenge not understood"},
  };
  // A million brackets are too many to show.
  for (const auto& c : cases) ASSERT_NO_FATAL_FAILURE(expect_reply(c, {}));
  // Up to the limit an answer is read as usual.
  EXPECT_TRUE(read_auth_challenge(
      Json{{"message", R"({"realm":"r","nonce":)" + std::string(127, '[') + std::string(127, ']') + "}"}}));
}

TEST(ShellyRpc, TransportFailuresNeverNameTheAddressAndBadHostsSendNothing) {
  RawPeer silent;
  silent.set_responder([](const std::string&) { return std::nullopt; });
  const auto timed_out = call(silent.host(), "Shelly.GetDeviceInfo");
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error(), "the request timed out");
  const auto refused = call("127.0.0.1:1", "Shelly.GetDeviceInfo");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().find("127.0.0.1"), std::string::npos) << refused.error();
  for (const std::string& host :
       std::vector<std::string>{silent.host() + "/x?", "a b", "user@" + silent.host(), "h\r\nX: 1"}) {
    EXPECT_FALSE(call(host, "Shelly.GetDeviceInfo")) << host;
  }
  EXPECT_EQ(silent.requests().size(), 1u);
}

}  // namespace
}  // namespace hub
