// Replies and their HTTP form.

#include "hub/api/api_reply.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ApiReply, ErrorFormIsCompactAndEscaped) {
  EXPECT_EQ(hub::api_error_reply(401, "missing or unknown API key").body, R"({"error":"missing or unknown API key"})");
  const auto reply = hub::api_error_reply(422, "say \"hi\"\nback\\slash \xe2\x80\x94 dash");
  EXPECT_EQ(reply.status, 422);
  EXPECT_EQ(reply.body, "{\"error\":\"say \\\"hi\\\"\\nback\\\\slash \xe2\x80\x94 dash\"}");
}

TEST(ApiReply, ResponseStatusAndContentType) {
  struct Case {
    std::uint16_t status;
    std::string body;
    std::uint16_t sent;
    bool json;
  };
  // 42 and 1000 fall outside 100..999, so they go out as 500 with the body kept; 100 and 999 are
  // the bounds and pass unchanged.
  const Case cases[] = {
      {200, "{}", 200, true},  {204, "", 204, false}, {42, "{\"a\":1}", 500, true},
      {1000, "{}", 500, true}, {999, "", 999, false}, {100, "", 100, false},
  };
  for (const auto& c : cases) {
    const auto res = hub::api_reply_response({c.status, c.body});
    EXPECT_EQ(res.status, c.sent) << c.status;
    EXPECT_EQ(res.body, c.body);
    // The header is added as Content-Type, so this lower-case lookup also needs names to match
    // regardless of case.
    const std::string_view* type = res.headers.find("content-type");
    if (c.json) {
      ASSERT_NE(type, nullptr);
      EXPECT_EQ(*type, "application/json");
    } else {
      EXPECT_EQ(type, nullptr) << c.status;
    }
  }
}

}  // namespace
