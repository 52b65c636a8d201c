/*
 * Checks the number rules with tables of cases: which texts are accepted or refused, what value
 * each gives, and how doubles turn into integers and back into text. The rows sit mostly on
 * boundaries, such as the largest double, the ends of the integer types and rounding ties. Values
 * that compare oddly, negative zero and NaN, are checked apart from the parsing table. On failure
 * each loop prints the text or value of its row, which tells the cases apart.
 */
#include "hub/core/numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace hub {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// The two long numbers ending in e276 lie on either side of the midpoint between the largest
// double and 2^1024, so one rounds down to the largest double and the other overflows. "0e9999"
// stays 0 despite its large exponent, since a zero is never out of range.
TEST(Numbers, FloatGrammarAcceptsSignsWordsAndExponents) {
  struct Case {
    std::string_view text;
    double value;
  } cases[] = {
      {"0", 0},
      {"4807.038", 4807.038},
      {"+5", 5},
      {"-0.4", -0.4},
      {"1.", 1},
      {".5", 0.5},
      {"1e3", 1000},
      {"1E+3", 1000},
      {"2.5e-3", 0.0025},
      {"1.e2", 100},
      {"007", 7},
      {"inf", inf},
      {"+Infinity", inf},
      {"-INF", -inf},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e99999999999999999999", inf},
      {"123456789e-400", 0},
      {"0.000001e-400", 0},
      {"4.9e-324", 4.9e-324},
      {"1e-310", 1e-310},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"179769313486231580793728971405301e276", 1.7976931348623157e308},  // just below the halfway point
      {"179769313486231580793728971405304e276", inf},
      {"0e9999", 0},
  };
  for (const auto& c : cases) {
    const auto got = parse_float(c.text);
    // Ends the test when nothing was parsed, because dereferencing an empty optional below would
    // be undefined.
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.value) << c.text;
  }
  // -0.0 == 0.0 holds, so a comparison would not notice a lost sign; the sign bit does.
  EXPECT_TRUE(std::signbit(*parse_float("-0")));
  EXPECT_TRUE(std::signbit(*parse_float("-1e-400")));
  for (std::string_view text : {"nan", "NaN", "-nan", "+NAN"}) {
    const auto got = parse_float(text);
    ASSERT_TRUE(got.has_value()) << text;
    // NaN is unequal even to itself, so it cannot stand in the table above.
    EXPECT_TRUE(std::isnan(*got)) << text;
  }
}

TEST(Numbers, FloatGrammarRefusesEverythingElse) {
  for (std::string_view text :
       {"",        "+",         "-",      ".",    "e5",    ".e5",   "1e",          "1e+", "0x10",
        "0x1p3",   "1_000",     " 1",     "1 ",   "1,5",   "++1",   "+-1",         "--1", "in",
        "infinit", "infinityy", "nan(1)", "nana", "1.2.3", "1e5.0", "\xEF\xBC\x91"}) {
    EXPECT_FALSE(parse_float(text).has_value()) << text;
  }
  // The explicit length keeps the NUL byte in the view. Built from the pointer alone, the view
  // would end before it and hold "1", which is valid.
  EXPECT_FALSE(parse_float(std::string_view("1\0", 2)).has_value());
}

TEST(Numbers, IntegerGrammarTakesPlusAndChecksRange) {
  EXPECT_EQ(parse_integer<std::uint32_t>("08"), 8u);
  EXPECT_EQ(parse_integer<std::uint32_t>("+08"), 8u);
  EXPECT_EQ(parse_integer<std::uint32_t>("4294967295"), 4294967295u);
  EXPECT_EQ(parse_integer<std::uint64_t>("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(parse_integer<std::int64_t>("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(parse_integer<std::int64_t>("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(parse_integer<std::int8_t>("-128"), -128);
  // A minus is taken off for signed types only, so "-0" is 0 here and refused below for an
  // unsigned type.
  EXPECT_EQ(parse_integer<std::int32_t>("-0"), 0);
  EXPECT_EQ(parse_integer<std::uint8_t>("ff", 16), 255);
  EXPECT_EQ(parse_integer<std::uint8_t>("4A", 16), 0x4A);
  EXPECT_EQ(parse_integer<std::uint8_t>("+F", 16), 15);
  struct Case {
    std::string_view text;
    int base;
  } refused[] = {
      {"", 10},         {"+", 10},    {"-", 10},  {"-8", 10},         {"-0", 10},
      {"8.0", 10},      {" 8", 10},   {"8 ", 10}, {"4294967296", 10}, {"99999999999999999999999", 10},
      {"+-1", 10},      {"0x1F", 16}, {"G", 16},  {"100", 16},        {"1a", 10},
      {"\xD9\xA3", 10},  // an Arabic-Indic digit is not a digit here
  };
  for (const auto& c : refused) {
    // Base 16 rows are read into 8 bits, where "100" is 256 and one too large; the decimal rows
    // are read into 32 bits, where "4294967296" is the first value beyond the range.
    if (c.base == 16) {
      EXPECT_FALSE(parse_integer<std::uint8_t>(c.text, 16).has_value()) << c.text;
    } else {
      EXPECT_FALSE(parse_integer<std::uint32_t>(c.text, c.base).has_value()) << c.text;
    }
  }
  // The limit of the magnitude depends on the sign: 127 without a minus and 128 with one, so
  // "-128" passes above while "128" and "-129" fail.
  EXPECT_FALSE(parse_integer<std::int8_t>("128").has_value());
  EXPECT_FALSE(parse_integer<std::int8_t>("-129").has_value());
  EXPECT_FALSE(parse_integer<std::int64_t>("-9223372036854775809").has_value());
  EXPECT_FALSE(parse_integer<std::int32_t>("--1").has_value());
}

TEST(Numbers, FloatToIntegerSaturatesAndDropsTheFraction) {
  // Each row sends one double to four types. 1.8446744073709552e19 is exactly 2^64, the first
  // value above the 64-bit unsigned range, and 9.2233720368547748e18 is the largest double below
  // 2^63, so it still converts to a signed 64-bit integer without clamping.
  struct Case {
    double value;
    std::uint64_t u64;
    std::int64_t i64;
    std::uint32_t u32;
    std::uint16_t u16;
  } cases[] = {
      {0, 0, 0, 0, 0},
      {0.99, 0, 0, 0, 0},
      {-0.99, 0, 0, 0, 0},
      {42.7, 42, 42, 42, 42},
      {-42.7, 0, -42, 0, 0},
      {65535.9, 65535, 65535, 65535, 65535},
      {65536, 65536, 65536, 65536, 65535},
      {4294967296.0, 4294967296u, 4294967296, UINT32_MAX, UINT16_MAX},
      {1.8446744073709552e19, UINT64_MAX, INT64_MAX, UINT32_MAX, UINT16_MAX},
      {9.2233720368547748e18, 9223372036854774784u, 9223372036854774784, UINT32_MAX, UINT16_MAX},
      {-9.3e18, 0, INT64_MIN, 0, 0},
      {inf, UINT64_MAX, INT64_MAX, UINT32_MAX, UINT16_MAX},
      {-inf, 0, INT64_MIN, 0, 0},
      {std::nan(""), 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(saturating_cast<std::uint64_t>(c.value), c.u64) << c.value;
    EXPECT_EQ(saturating_cast<std::int64_t>(c.value), c.i64) << c.value;
    EXPECT_EQ(saturating_cast<std::uint32_t>(c.value), c.u32) << c.value;
    EXPECT_EQ(saturating_cast<std::uint16_t>(c.value), c.u16) << c.value;
  }
  EXPECT_EQ(saturating_cast<std::int8_t>(-1000.0), -128);
  // 127.5 is below 128, the first value above the range, so it reaches the plain cast and loses
  // its fraction there rather than being clamped.
  EXPECT_EQ(saturating_cast<std::int8_t>(127.5), 127);
}

TEST(Numbers, FixedDigitsAndShortestText) {
  struct Case {
    double value;
    int digits;
    std::string_view fixed, shortest;
  } cases[] = {
      {48.1173, 6, "48.117300", "48.1173"},
      {-11.516666666666667, 6, "-11.516667", "-11.516666666666667"},
      {4.5, 1, "4.5", "4.5"},
      {0.25, 1, "0.2", "0.25"},  // exact ties go to even, as correctly rounded output does
      {0.35, 1, "0.3", "0.35"},  // 0.35 is stored just below the tie
      {50.0, 1, "50.0", "50"},
      {-0.04, 1, "-0.0", "-0.04"},
      {-0.0, 0, "-0", "-0"},
      {1e21, 0, "1000000000000000000000", "1000000000000000000000"},
      {1e-7, 3, "0.000", "0.0000001"},
      {inf, 1, "inf", "inf"},
      {-inf, 6, "-inf", "-inf"},
      {std::nan(""), 1, "NaN", "NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_fixed(c.value, c.digits), c.fixed) << c.value;
    EXPECT_EQ(format_shortest(c.value), c.shortest) << c.value;
  }
  // The longest text format_fixed can give: sign, 309 integer digits, point and 100 decimals, 411
  // characters in all.
  EXPECT_EQ(format_fixed(-1.7976931348623157e308, 100).size(), 1u + 309u + 1u + 100u);
  // The smallest subnormal is written as "0.", 323 zeros and a single 5.
  EXPECT_EQ(format_shortest(4.9e-324).size(), 2u + 323u + 1u);
}

}  // namespace
}  // namespace hub
