/*
 * Checks the two layers of frame reading apart. The first test feeds text to the strict reader and
 * compares the start of its error messages; the second goes through the sorting step, where the
 * same errors and unusable calls all end as no frame. Both work from literal JSON and need no
 * socket.
 */
#include "hub/cloud/relay_frame.hpp"

#include <gtest/gtest.h>

namespace hub {
namespace {

TEST(RelayFrame, ReadsByTheRecordRules) {
  // An empty fault means the text must read. The array cases show the positional form: nine
  // elements fill it, with "7" landing in `n`, a tenth is trailing text, and one element is enough
  // because only the type is required.
  struct Case {
    std::string_view text, fault;
  } cases[] = {
      {R"({"type":"call","id":"1"})", ""},
      {R"( {"type":"x","other":{"a":[1]}} )", ""},
      {R"({"id":"1"})", "missing member `type` in struct RawFrame"},
      {R"({"type":"pong","n":5})", "invalid type: number, expected a string in member `n` of struct RawFrame"},
      {R"({"type":"call","body":{}})", "invalid type: object, expected a string in member `body`"},
      {R"({"type":"call","id":null,"id":"1"})", "duplicate member `id` in struct RawFrame"},
      {R"({"type":"keys","keys":[{"key":"k","uid":"u"}]})", "missing member `role` in struct MemberKey"},
      {R"({"type":"call"}{"type":"call"})", "trailing characters"},
      {R"([])", "invalid length 0, expected struct RawFrame with 9 elements"},
      {R"(["pong",null,null,null,null,null,null,null,"7"])", ""},
      {R"(["pong",null,null,null,null,null,null,null,"7",1])", "trailing characters"},
      {"[\"keys\"]", ""},
  };
  for (const auto& c : cases) {
    auto r = read_raw_frame(c.text);
    if (c.fault.empty()) {
      // The streamed message is evaluated only when the check fails, so error() is not called on a
      // result that holds a frame.
      EXPECT_TRUE(r) << c.text << " gave " << r.error();
    } else {
      // Stops before the next line asks a successful result for its error.
      ASSERT_FALSE(r) << c.text;
      // Compares the start only, so wording after the listed part is not pinned.
      EXPECT_TRUE(r.error().starts_with(c.fault)) << c.text << " gave " << r.error();
    }
  }
}

TEST(RelayFrame, SortedByExactType) {
  // The keys list belongs to another kind of frame: it is read and then dropped.
  auto call = parse_relay_frame(R"({"type":"call","id":"c1","uid":"u","role":"owner","keys":[]})");
  ASSERT_TRUE(call);
  ASSERT_TRUE(std::holds_alternative<RelayCall>(*call));
  const auto& c = std::get<RelayCall>(*call);
  EXPECT_EQ(c.id, "c1");
  EXPECT_EQ(c.method, "");
  EXPECT_EQ(c.path, "");
  EXPECT_EQ(c.body, "");

  // The body arrives as a JSON string and is handed on as text, not parsed.
  auto full = parse_relay_frame(
      R"({"type":"call","id":"c1","uid":"u","role":"owner","method":"POST","path":"/api/hub/watch","body":"{}"})");
  ASSERT_TRUE(full);
  EXPECT_EQ(std::get<RelayCall>(*full).body, "{}");

  auto keys = parse_relay_frame(R"({"type":"keys","keys":[{"key":"k","uid":"u","role":"monitor"}],"id":"x"})");
  ASSERT_TRUE(keys);
  EXPECT_EQ(std::get<RelayKeys>(*keys).keys, (std::vector<MemberKey>{{"k", "u", "monitor"}}));
  // Absent and null keys both give a real frame with no keys, which differs from giving no frame.
  for (std::string_view text : {R"({"type":"keys"})", R"({"type":"keys","keys":null})"}) {
    auto none = parse_relay_frame(text);
    ASSERT_TRUE(none) << text;
    EXPECT_TRUE(std::get<RelayKeys>(*none).keys.empty());
  }

  auto pong = parse_relay_frame(R"({"type":"pong","n":"42"})");
  ASSERT_TRUE(pong);
  EXPECT_EQ(std::get<RelayPong>(*pong).nonce, "42");
  // An empty, absent or null nonce still counts as a pong, but one without a nonce.
  for (std::string_view text : {R"({"type":"pong","n":""})", R"({"type":"pong"})", R"({"type":"pong","n":null})"}) {
    auto p = parse_relay_frame(text);
    ASSERT_TRUE(p) << text;
    EXPECT_FALSE(std::get<RelayPong>(*p).nonce) << text;
  }

  // Type matching is case-sensitive, and a wrongly typed member rejects the frame.
  for (std::string_view ignored : {
           R"({"type":"CALL","id":"1","uid":"u","role":"owner"})",
           R"({"type":"Keys"})",
           R"({"type":"hello"})",
           R"({"type":"call","id":"","uid":"u","role":"owner"})",
           R"({"type":"call","id":"1","role":"owner"})",
           R"({"type":"call","id":"1","uid":"u","role":null})",
           R"({"type":"call","id":"1","uid":"u","role":"owner","body":{}})",
           R"({"type":"pong","n":5})",
           R"({"type":"keys","keys":[{"key":"k","uid":"u"}]})",
           R"({"type":"call","id":null,"id":"1","uid":"u","role":"owner"})",
           R"({"type":"pong"} {"type":"pong"})",
           "not json",
       }) {
    EXPECT_FALSE(parse_relay_frame(ignored)) << ignored;
  }
}

}  // namespace
}  // namespace hub
