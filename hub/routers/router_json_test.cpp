/*
 * Checks how loosely typed router values are read: text is trimmed and must not be empty, and
 * numbers may come as JSON numbers or as text. The last test shows how the two lookups over
 * several names differ.
 */
#include "hub/routers/router_json.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace hub {
namespace {

using nlohmann::json;

TEST(RouterJson, TextIsATrimmedNonEmptyString) {
  EXPECT_EQ(json_text(json("  LTE \t")), "LTE");
  // Blanks beyond ASCII are trimmed as well.
  EXPECT_EQ(json_text(json("\xC2\xA0x\xE3\x80\x80")), "x");
  for (const json& value :
       {json(""), json("  "), json(5), json(true), json(nullptr), json::array({"a"}), json::object({{"a", "b"}})}) {
    EXPECT_FALSE(json_text(value).has_value()) << value.dump();
  }
}

TEST(RouterJson, NumberIsAJsonNumberOrTextThatReadsAsOne) {
  // The whole text must read as a number, so a unit behind it gives none. True is not taken as 1.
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
  // Kept out of the table because NaN is not equal even to itself.
  EXPECT_TRUE(std::isnan(*json_number_or_text(json("NaN"))));
}

TEST(RouterJson, SeveralNamesTextPassesOverUnusableNumbersOnlyOverAbsent) {
  // "a" is empty and "b" is a number, so a text lookup passes over both and reaches "c".
  const json object = {{"a", ""}, {"b", 7}, {"c", " third "}, {"d", "x"}, {"e", "12"}, {"n", nullptr}};
  EXPECT_EQ(json_text_member(object, {"a", "b", "c"}), "third");
  EXPECT_EQ(json_text_member(object, {"missing", "d"}), "x");
  EXPECT_FALSE(json_text_member(object, {"a", "b", "n"}).has_value());
  EXPECT_EQ(json_number_member(object, {"missing", "e", "b"}), 12.0);
  EXPECT_FALSE(json_number_member(object, {"d", "e"}).has_value());  // present but not a number
  EXPECT_FALSE(json_number_member(object, {"n", "b"}).has_value());  // null is present too
  EXPECT_FALSE(json_number_member(json::array({1}), {"0"}).has_value());
  EXPECT_EQ(json_member(json(5), "a"), nullptr);
  EXPECT_EQ(json_member(object, "A"), nullptr);  // names are exact
}

}  // namespace
}  // namespace hub
