/*
 * Checks the form writer byte for byte, then against the shared reader in
 * common/form_urlencoded.hpp.
 */
#include "hub/net/form_urlencoded.hpp"

#include <string>

#include <gtest/gtest.h>

#include "common/form_urlencoded.hpp"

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
  // Names are escaped too, and "b" stays ahead of "a=" because nothing is sorted.
  EXPECT_EQ(form_urlencoded({{"b", "2 3"}, {"a=", "~"}}), "b=2+3&a%3D=%7E");
}

// The samples hold the characters that matter to the format, such as "+", "%", "&", "=" and a
// space, so a missed escape would change the text read back.
TEST(FormUrlencode, WhatIsWrittenReadsBack) {
  for (const std::string text : {"a+b/c=d~*", "{\"reboot\":true}", "%20 &=", "\xc3\xa9"}) {
    EXPECT_EQ(common::form_urldecode(form_urlencode(text)), text) << text;
  }
}

}  // namespace
}  // namespace hub
