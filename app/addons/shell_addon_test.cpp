/*
 * Runs a table of addresses through the refusal check and compares both the verdict and the exact
 * sentence.
 */
#include "app/addons/shell_addon.hpp"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(ShellOpen, OnlyWebMailAndPhoneAddressesMayBeOpened) {
  const std::string refusal =
      R"(Scoped command argument at position 0 must match regex validation ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";
  struct Case {
    const char* path;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.org/help", true},
      {"http://example.org", true},
      {"mailto:crew@example.org", true},
      {"tel:+4412345", false},  // the rule wants a word character right after the colon
      {"tel:0044123", true},
      {"https://a", false},  // nothing after the first word
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"HTTPS://example.org", false},
      {" https://example.org", false},
      {"ftp://example.org/x", false},
      {"", false},
  };
  // The pattern is case-sensitive and anchored at the start, which is why the capitalised scheme
  // and the address with a leading space are refused. The path is printed on a mismatch to show
  // which row failed.
  for (const auto& c : cases) {
    auto refused = shell_open_refusal(c.path);
    EXPECT_EQ(!refused, c.allowed) << c.path;
    if (refused) {
      EXPECT_EQ(*refused, refusal);
    }
  }
}

}  // namespace
}  // namespace app
