// JSON from a peer: the nesting depth is judged on the text, before any value is built.

#include "hub/net/peer_json.hpp"

#include <string>

#include <gtest/gtest.h>

namespace hub {
namespace {

std::string nested(std::size_t depth, std::string_view inner = "") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += i % 2 == 0 ? "[" : "{\"a\":";
  text += inner.empty() ? "1" : inner;
  for (std::size_t i = depth; i > 0; --i) text += (i - 1) % 2 == 0 ? "]" : "}";
  return text;
}

TEST(PeerJson, NestingIsCountedOutsideStringsOnly) {
  const struct {
    std::string text;
    bool too_deep;
  } cases[] = {
      {nested(128), false},
      {nested(129), true},
      {"[" + std::string(500, ']'), false},  // closing brackets never go below the top
      {"[\"" + std::string(300, '[') + "\"]", false},
      {"[\"\\\"" + std::string(300, '{') + "\"]", false},  // an escaped quote does not end the string
      {std::string(129, '{'), true},                       // judged before it fails to parse
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_nests_deeper_than(c.text, peer_json_depth), c.too_deep) << c.text.substr(0, 40);
  }
}

TEST(PeerJson, ADeepDocumentIsNeverBuilt) {
  EXPECT_FALSE(parse_peer_json(nested(128)).is_discarded());
  EXPECT_TRUE(parse_peer_json(nested(129)).is_discarded());
  // Two million levels: building and then copying such a value would exhaust the stack.
  EXPECT_TRUE(parse_peer_json(std::string(2'000'000, '[') + std::string(2'000'000, ']')).is_discarded());
  EXPECT_TRUE(parse_peer_json("{\"a\":1} x").is_discarded());
  EXPECT_EQ(parse_peer_json(R"({"a":"[[[["})"), (nlohmann::json{{"a", "[[[["}}));
}

}  // namespace
}  // namespace hub
