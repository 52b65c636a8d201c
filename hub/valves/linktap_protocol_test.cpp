// The gateway's command objects and the reading of its replies.

#include "hub/valves/linktap_protocol.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace hub {
namespace {

using Json = nlohmann::json;

// The host shows up in none of the command texts below; only the id "G1" travels in the JSON.
const GatewayAddress gateway{"10.77.0.2", "G1"};

// Commands are compared as text, so member order, spacing and number format are checked along with
// the values. A duration of 0 goes out as 1. Caps of 0.0 and -3.0 leave "volume_limit" out, while
// 0.004 is above 0 and keeps the member, since the check comes before the rounding. The cap of 50
// litres is 50 / 3.785411784 = 13.2086 gallons, sent as 13.21.
TEST(LinkTapCommands, AreCompactWithSortedMembersAndTwoDecimalCaps) {
  struct Case {
    Json command;
    std::string text;
  } cases[] = {
      {close_command(gateway, "A1"), R"({"cmd":7,"dev_id":"A1","gw_id":"G1"})"},
      {status_command(gateway, "A1"), R"({"cmd":3,"dev_id":"A1","gw_id":"G1"})"},
      {gateway_info_command(gateway), R"({"cmd":16,"gw_id":"G1"})"},
      {open_command(gateway, "A1", 0, std::nullopt), R"({"cmd":6,"dev_id":"A1","duration":1,"gw_id":"G1"})"},
      {open_command(gateway, "A1", 600, 0.0), R"({"cmd":6,"dev_id":"A1","duration":600,"gw_id":"G1"})"},
      {open_command(gateway, "A1", 600, -3.0), R"({"cmd":6,"dev_id":"A1","duration":600,"gw_id":"G1"})"},
      {open_command(gateway, "A1", 60, 50.0),
       R"({"cmd":6,"dev_id":"A1","duration":60,"gw_id":"G1","volume_limit":50.0})"},
      {open_command(gateway, "A1", 60, 12.345),
       R"({"cmd":6,"dev_id":"A1","duration":60,"gw_id":"G1","volume_limit":12.35})"},
      {open_command(gateway, "A1", 60, 0.004),
       R"({"cmd":6,"dev_id":"A1","duration":60,"gw_id":"G1","volume_limit":0.0})"},
      {open_command(gateway, "A1", 60, 50 / litres_per_gallon),
       R"({"cmd":6,"dev_id":"A1","duration":60,"gw_id":"G1","volume_limit":13.21})"},
      // Ids are copied as they are: quotes are escaped by the JSON writer, not by us.
      {close_command({"h", "G\"1"}, "A\n1"), R"({"cmd":7,"dev_id":"A\n1","gw_id":"G\"1"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(serialize_command(c.command), c.text);
}

// Covers the reading stages in turn: status line, HTML unwrapping, JSON, then "ret". An HTTP 404
// fails although its body is valid JSON, and 70000 does not fit 16 bits, so that line counts as no
// status line. Only a nonzero integer within int64 is a refusal: the text "5", the float 1.0 and
// 9223372036854775808, one past the largest int64, all leave the reply ok.
TEST(LinkTapReplies, FollowTheGatewaysReplyRules) {
  // The head says text/html even for the plain JSON bodies below, so the content type does not
  // decide whether a body is unwrapped.
  const std::string ok_head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
  struct Case {
    std::string bytes;
    bool ok;
    // Stays empty for a success, also when the gateway sent "ret":0.
    std::optional<std::int64_t> ret;
    std::optional<std::string> error;
  } cases[] = {
      {ok_head + R"({"ret":0,"x":1})", true, {}, {}},
      {ok_head + R"({"x":1})", true, {}, {}},
      {"HTTP/1.0 200 OK\nServer: gw\n\n {\"ret\":0}\r\n", true, {}, {}},
      {"HTTP/1.1 200 OK\r\nServer: gw\r\n", false, {}, "gateway reply was not JSON"},
      {"HTTP/1.1 404 Not Found\r\n\r\n{}", false, {}, "gateway returned HTTP 404"},
      {"HTTP/1.1 +201 Created\r\n\r\n{}", true, {}, {}},
      {"HTTP/1.1 70000 Odd\r\n\r\n{}", false, {}, "gateway sent no status line"},
      {"ICY 200 OK\r\n\r\n{}", false, {}, "gateway sent no status line"},
      {"HTTP/\r\n\r\n{}", false, {}, "gateway sent no status line"},
      {"", false, {}, "gateway sent no status line"},
      {ok_head + "<html><body><p>{\"ret\":0,\"vol_unit\":\"L\"}</p></body></html>", true, {}, {}},
      {ok_head + "<html><body>busy</body></html>", false, {}, "gateway reply was not JSON"},
      {ok_head + R"({"ret":0} trailing)", false, {}, "gateway reply was not JSON"},
      {ok_head + R"({"ret":5})", false, 5, "End device ID not found"},
      {ok_head + R"({"ret":7})", false, 7, "Conflict with watering plan"},
      {ok_head + R"({"ret":-1})", false, -1, "unknown gateway error"},
      {ok_head + R"({"ret":8})", false, 8, "unknown gateway error"},
      {ok_head + R"({"ret":"5"})", true, {}, {}},
      {ok_head + R"({"ret":1.0})", true, {}, {}},
      {ok_head + R"({"ret":9223372036854775808})", true, {}, {}},
      {ok_head + R"({"ret":9223372036854775807})", false, 9223372036854775807, "unknown gateway error"},
      {ok_head + "[1,2]", true, {}, {}},
  };
  for (const auto& c : cases) {
    const auto reply = read_gateway_reply(c.bytes);
    EXPECT_EQ(reply.ok, c.ok) << c.bytes;
    EXPECT_EQ(reply.ret, c.ret) << c.bytes;
    EXPECT_EQ(reply.error, c.error) << c.bytes;
    // The JSON is null exactly when the exchange failed without a code; a refusal such as "ret":5
    // keeps its object for the caller.
    EXPECT_EQ(reply.json.is_null(), !c.ok && !c.ret) << c.bytes;
  }
  // The object inside an HTML page is the reply; a refusal keeps the whole reply.
  EXPECT_EQ(read_gateway_reply(ok_head + "<html>{\"a\":{\"b\":1}}</html>").json, Json::parse(R"({"a":{"b":1}})"));
  EXPECT_EQ(read_gateway_reply(ok_head + R"({"ret":4,"msg":"x"})").json, Json::parse(R"({"ret":4,"msg":"x"})"));
  // Invalid UTF-8 is replaced, not refused.
  EXPECT_EQ(read_gateway_reply(ok_head + "{\"n\":\"\xff\"}").json["n"], "\xEF\xBF\xBD");
}

// A missing flag is not the same as a false one: null, 0 and "yes" read as not watering, while a
// reply without the member gives none. A filled "dev_stat" wins over a flag beside it, and an
// empty one falls back to the reply itself.
TEST(LinkTapReplies, ReadTheWateringFlagAndTheVolumeUnit) {
  struct Case {
    const char* reply;
    // None stands for an unknown valve state, which the supervision does not take as a confirmed
    // close.
    std::optional<bool> watering;
  } cases[] = {
      {R"({"is_watering":true})", true},
      {R"({"is_watering":2})", true},
      {R"({"is_watering":0})", false},
      {R"({"is_watering":"yes"})", false},
      {R"({"is_watering":"true"})", true},
      {R"({"is_watering":"1"})", true},
      {R"({"is_watering":null})", false},
      {R"({"ret":0})", std::nullopt},
      {R"({"dev_stat":[{"is_watering":1}],"is_watering":false})", true},
      {R"({"dev_stat":[],"is_watering":false})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_is_watering(Json::parse(c.reply)), c.watering) << c.reply;

  // Sets `ok` by hand, so that only the "vol_unit" text decides the unit in these cases.
  auto unit_of = [](const char* json) {
    GatewayReply reply;
    reply.ok = true;
    reply.json = Json::parse(json);
    return volume_unit_of_reply(reply);
  };
  EXPECT_EQ(unit_of(R"({"vol_unit":"L"})"), VolumeUnit::litre);
  EXPECT_EQ(unit_of(R"({"vol_unit":"l"})"), VolumeUnit::gallon);
  EXPECT_EQ(unit_of(R"({"vol_unit":"litre"})"), VolumeUnit::gallon);
  EXPECT_EQ(unit_of(R"({"vol_unit":"Gal"})"), VolumeUnit::gallon);
  EXPECT_EQ(unit_of(R"({})"), VolumeUnit::gallon);
  // A default reply has `ok` false and null JSON, as after a failed exchange.
  EXPECT_EQ(volume_unit_of_reply(GatewayReply{}), VolumeUnit::gallon);
}

TEST(LinkTapIds, AreTrimmedAndCutToSixteenCharacters) {
  EXPECT_EQ(normalize_dev_id("  A1\t"), "A1");
  // The no-break space is trimmed before the cut, so it uses up none of the 16 places: of the 17
  // letters A to Q only Q is lost.
  EXPECT_EQ(normalize_dev_id("\u00a0ABCDEFGHIJKLMNOPQ"), "ABCDEFGHIJKLMNOP");
  // The limit counts characters, not bytes: each of these letters takes more than one byte in
  // UTF-8, and 16 of them must survive whole.
  EXPECT_EQ(normalize_dev_id("ÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅ"), "ÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅ");
  // Text of nothing but white space leaves an empty id.
  EXPECT_EQ(normalize_dev_id(" \n "), "");
}

}  // namespace
}  // namespace hub
