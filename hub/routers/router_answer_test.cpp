/*
 * Checks that parsing keeps the sign of an integer -0 without touching other numbers or text, and
 * that bodies which are not JSON fail with the decoder's wording.
 */
#include "hub/routers/router_answer.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace hub {
namespace {

TEST(RouterAnswer, AnswerKeepsTheSignOfAnIntegerMinusZero) {
  // The key holding an escaped quote and "-0" checks that the scan stays inside the string until
  // its real end.
  const auto answer = parse_router_json(R"({"a":-0,"b":[-0, 0,-0.5,-0e0,-5e1],"c":"-0","d\"-0":-0})");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(std::signbit((*answer)["a"].get<double>()));
  EXPECT_EQ((*answer)["b"].dump(), "[-0.0,0,-0.5,-0.0,-50.0]");
  EXPECT_EQ((*answer)["c"], "-0");  // text is left alone
  EXPECT_TRUE(std::signbit((*answer)["d\"-0"].get<double>()));
  EXPECT_TRUE(std::signbit(parse_router_json("-0")->get<double>()));
  EXPECT_EQ(parse_router_json(" 12 ")->get<int>(), 12);
}

TEST(RouterAnswer, AnswerThatIsNotJsonFailsWithTheDecodersText) {
  // "-01" must still fail although it begins like a minus zero.
  for (const auto* body : {"<html>busy</html>", "", R"({"a":1)", "-01", "{} x"}) {
    const auto answer = parse_router_json(body);
    ASSERT_FALSE(answer) << body;
    EXPECT_TRUE(answer.error().starts_with("error decoding response body: parse error at line 1, column "))
        << answer.error();
  }
}

}  // namespace
}  // namespace hub
