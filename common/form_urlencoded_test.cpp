/*
 * Runs the decoder and the pair splitter over tables of inputs and exact results, including broken
 * escapes, invalid UTF-8 and empty pieces.
 */
#include "common/form_urlencoded.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(FormUrldecode, ReadsAsBrowsersDoAndKeepsWhatIsNotAnEscape) {
  // Both fields are std::string so that a row can hold a zero byte, which needs an explicit
  // length.
  struct Case {
    std::string text;
    std::string read;
  } cases[] = {
      {"", ""},
      {"Blue+Moon+%26+Co", "Blue Moon & Co"},
      {"%41%62%2b%2B", "Ab++"},
      {"%", "%"},
      {"%4", "%4"},
      {"%zz%4g", "%zz%4g"},
      {"100%", "100%"},
      {"%C3%A9", "\xc3\xa9"},
      {"%FF", "\xef\xbf\xbd"},        // not UTF-8: U+FFFD
      {"%E2%82", "\xef\xbf\xbd"},     // a cut sequence is one U+FFFD
      {"caf\xc3%A9", "caf\xc3\xa9"},  // escaped and raw bytes make one sequence
      {"\xff+%41", "\xef\xbf\xbd A"},
      {"%00", std::string("\x00", 1)},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the input is printed to tell which
  // row failed.
  for (const auto& c : cases) EXPECT_EQ(form_urldecode(c.text), c.read) << c.text;
}

TEST(FormUrldecode, PairsSplitAtAmpersandsAndTheFirstEqualsSign) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Pairs are compared in order with repeats kept: two "v" pieces must give two pairs, not one
  // overwritten value.
  struct Case {
    std::string text;
    Pairs pairs;
  } cases[] = {
      {"", {}},
      {"&&", {}},
      {"event=flood.alarm&device=a%7Cb&k=s3+t", {{"event", "flood.alarm"}, {"device", "a|b"}, {"k", "s3 t"}}},
      {"flag&=x&b==c&&v=1&v=2", {{"flag", ""}, {"", "x"}, {"b", "=c"}, {"v", "1"}, {"v", "2"}}},
      {"a%3Db=c", {{"a=b", "c"}}},  // an escaped = is part of the name
      {"a%26b=c%3D", {{"a&b", "c="}}},
      {"vid=%FF&k%FE=1", {{"vid", "\xef\xbf\xbd"}, {"k\xef\xbf\xbd", "1"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(form_pairs(c.text), c.pairs) << c.text;
}

}  // namespace
}  // namespace common
