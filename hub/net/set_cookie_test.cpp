/*
 * Checks that usable pairs come out in order and the others leave no gap.
 */
#include "hub/net/set_cookie.hpp"

#include <gtest/gtest.h>

namespace hub {
namespace {

using Texts = std::vector<std::string>;

TEST(SetCookie, PairsOfPrintableValuesInOrder) {
  const std::vector<std::string_view> values = {
      "sid=abc; Path=/; HttpOnly", "   ; Path=/", "\tbauth = x \t;", "bad=\x01v", "caf\xc3\xa9=1", "plain"};
  // Only the outer white space goes: "bauth = x" keeps its inner spaces.
  EXPECT_EQ(set_cookie_pairs(values), (Texts{"sid=abc", "bauth = x", "plain"}));
  EXPECT_TRUE(set_cookie_pairs({}).empty());
}

}  // namespace
}  // namespace hub
