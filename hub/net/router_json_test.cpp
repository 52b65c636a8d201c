/*
 * Fixes the reading rules for router answers: which values count as text or as a number, when a
 * list of names moves on to the next one, and what parsing does to -0 and to bodies it refuses.
 * The field readers are fed hand-built values, while the last two tests go through
 * parse_router_answer.
 */
#include "hub/net/router_json.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace hub {
namespace {

using nlohmann::json;

TEST(RouterJson, TextIsATrimmedNonEmptyString) {
  EXPECT_EQ(json_text(json("  LTE \t")), "LTE");
  // The white space here is multi-byte UTF-8, so a trim that knew only ASCII would leave it in
  // place.
  EXPECT_EQ(json_text(json("\xC2\xA0x\xE3\x80\x80")), "x");
  for (const json& value :
       {json(""), json("  "), json(5), json(true), json(nullptr), json::array({"a"}), json::object({{"a", "b"}})}) {
    EXPECT_FALSE(json_text(value).has_value()) << value.dump();
  }
}

TEST(RouterJson, NumberIsAJsonNumberOrTextThatReadsAsOne) {
  // The largest unsigned 64-bit integer has no exact double; both it and the expected literal
  // round to 2^64 and so compare equal.
  struct Case {
    json value;
    std::optional<double> want;
  } cases[] = {
      {json(-71), -71.0},
      {json(18446744073709551615u), 18446744073709551615.0},
      {json(2.5), 2.5},
      {json(" 47.5 "), 47.5},
      {json("+5"), 5.0},
      {json("1e3"), 1000.0},
      {json("inf"), INFINITY},
      {json("0x10"), std::nullopt},
      {json("5 dBm"), std::nullopt},
      {json(""), std::nullopt},
      {json(true), std::nullopt},
      {json(nullptr), std::nullopt},
      {json::array({1}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(json_number_or_text(c.value), c.want) << c.value.dump();
  // NaN is unequal even to itself, so it cannot be a row of the table above.
  EXPECT_TRUE(std::isnan(*json_number_or_text(json("NaN"))));
}

TEST(RouterJson, SeveralNamesTextPassesOverUnusableNumbersOnlyOverAbsent) {
  const json object = {{"a", ""}, {"b", 7}, {"c", " third "}, {"d", "x"}, {"e", "12"}, {"n", nullptr}};
  // Member a is empty and b is a number, so both are passed over and c is returned trimmed.
  EXPECT_EQ(json_text_member(object, {"a", "b", "c"}), "third");
  EXPECT_EQ(json_text_member(object, {"missing", "d"}), "x");
  EXPECT_FALSE(json_text_member(object, {"a", "b", "n"}).has_value());
  // Member e is present and its text reads as 12, so the 7 in b is not looked at.
  EXPECT_EQ(json_number_member(object, {"missing", "e", "b"}), 12.0);
  EXPECT_FALSE(json_number_member(object, {"d", "e"}).has_value());  // present but not a number
  EXPECT_FALSE(json_number_member(object, {"n", "b"}).has_value());  // null is present too
  EXPECT_FALSE(json_number_member(json::array({1}), {"0"}).has_value());
  EXPECT_EQ(json_member(json(5), "a"), nullptr);
  EXPECT_EQ(json_member(object, "A"), nullptr);  // names are exact
}

TEST(RouterJson, AnswerKeepsTheSignOfAnIntegerMinusZero) {
  const auto answer = parse_router_answer(R"({"a":-0,"b":[-0, 0,-0.5,-0e0,-5e1],"c":"-0","d\"-0":-0})");
  ASSERT_FALSE(answer.is_discarded());
  EXPECT_TRUE(std::signbit(answer["a"].get<double>()));
  // The dump shows the type as well as the sign: the plain 0 stays an integer and prints without a
  // fraction. -0e0 is not rewritten, as its exponent already makes it a float.
  EXPECT_EQ(answer["b"].dump(), "[-0.0,0,-0.5,-0.0,-50.0]");
  EXPECT_EQ(answer["c"], "-0");  // text is left alone
  // The escaped quote keeps the walk inside the key, so the -0 in the key stays while the one
  // after the colon is rewritten.
  EXPECT_TRUE(std::signbit(answer["d\"-0"].get<double>()));
  EXPECT_TRUE(std::signbit(parse_router_answer("-0").get<double>()));
  EXPECT_EQ(parse_router_answer(" 12 ").get<int>(), 12);
}

TEST(RouterJson, AnswerThatIsNotJsonFailsWithTheDecodersText) {
  for (const auto* body : {"<html>busy</html>", "", R"({"a":1)", "-01", "{} x"}) {
    std::string fault;
    ASSERT_TRUE(parse_router_answer(body, &fault).is_discarded()) << body;
    // The text going straight on to "parse error" also shows that the library's bracketed tag was
    // cut off.
    EXPECT_TRUE(fault.starts_with("error decoding response body: parse error at line 1, column ")) << fault;
  }
  std::string fault;
  EXPECT_TRUE(parse_router_answer(std::string(200, '[') + std::string(200, ']'), &fault).is_discarded());
  EXPECT_EQ(fault, "error decoding response body: nested deeper than any router answer");
  // 128 levels are exactly the limit and still parse, here with no fault string given.
  EXPECT_FALSE(parse_router_answer(std::string(128, '[') + std::string(128, ']')).is_discarded());
}

}  // namespace
}  // namespace hub
