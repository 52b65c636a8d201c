#include "hub/net/form_urlencoded.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace hub {
namespace {

TEST(FormUrlencode, KeepsLettersDigitsAndStarDashDotUnderscoreAsBrowsersDo) {
  struct Case {
    std::string text;
    std::string form;
  } cases[] = {
      {"", ""},
      {"AZaz09*-._", "AZaz09*-._"},
      {"Blue Moon & Co", "Blue+Moon+%26+Co"},
      {"a+b/c=d~*", "a%2Bb%2Fc%3Dd%7E*"},
      {"{\"reboot\":true}", "%7B%22reboot%22%3Atrue%7D"},
      {"%20", "%2520"},
      {std::string("\xc3\xa9\x00\xff", 4), "%C3%A9%00%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(form_urlencode(c.text), c.form) << c.text;
}

TEST(FormUrlencode, FieldsAreJoinedInTheOrderGiven) {
  EXPECT_EQ(form_urlencoded({}), "");
  EXPECT_EQ(form_urlencoded({{"data", "true"}}), "data=true");
  EXPECT_EQ(form_urlencoded({{"b", "2 3"}, {"a=", "~"}}), "b=2+3&a%3D=%7E");
}

TEST(FormUrldecode, ReadsAsBrowsersDoAndKeepsWhatIsNotAnEscape) {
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
      {"%FF", "\xef\xbf\xbd"},  // not UTF-8: U+FFFD
      {"%00", std::string("\x00", 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(form_urldecode(c.text), c.read) << c.text;
  // What the writer writes, the reader reads back.
  for (const std::string text : {"a+b/c=d~*", "{\"reboot\":true}", "%20 &=", "\xc3\xa9"}) {
    EXPECT_EQ(form_urldecode(form_urlencode(text)), text) << text;
  }
}

TEST(FormUrldecode, PairsSplitAtAmpersandsAndTheFirstEqualsSign) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(form_pairs(""), Pairs{});
  EXPECT_EQ(form_pairs("&&"), Pairs{});
  EXPECT_EQ(form_pairs("event=flood.alarm&device=a%7Cb&k=s3+t"),
            (Pairs{{"event", "flood.alarm"}, {"device", "a|b"}, {"k", "s3 t"}}));
  EXPECT_EQ(form_pairs("flag&=x&b==c&&v=1&v=2"), (Pairs{{"flag", ""}, {"", "x"}, {"b", "=c"}, {"v", "1"}, {"v", "2"}}));
  EXPECT_EQ(form_pairs("a%3Db=c"), (Pairs{{"a=b", "c"}})) << "an escaped = is part of the name";
}

}  // namespace
}  // namespace hub
