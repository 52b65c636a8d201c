/*
 * Checks `navigation_rule` against a table of addresses, request kinds and expected decisions.
 */
#include "app/shell/navigation.hpp"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(NavigationRule, TheAppStaysHomeAndOnlyAPersonLeavesForTheWebMailOrPhone) {
  using K = NavigationKind;
  using D = NavigationDecision;
  struct Case {
    const char* url;
    K kind;
    D decision;
  };
  const Case cases[] = {
      {"app://localhost/index.html", K::other, D::load},
      {"app://localhost/settings", K::link, D::load},
      {"app://localhost/", K::new_window, D::refuse},  // one window only
      {"https://example.org/", K::link, D::open_outside},
      {"HTTPS://example.org/", K::link, D::open_outside},
      {"http://example.org/", K::new_window, D::open_outside},
      {"mailto:crew@example.org", K::link, D::open_outside},
      {"tel:+15551234", K::new_window, D::open_outside},
      {"https://example.org/", K::other, D::refuse},  // a script, a form, a frame
      {"mailto:crew@example.org", K::other, D::refuse},
      {"file:///etc/passwd", K::link, D::refuse},  // a dropped file, too
      {"file:///home/me/x.png", K::other, D::refuse},
      {"javascript:alert(1)", K::link, D::refuse},
      {"data:text/html,<p>x", K::other, D::refuse},
      {"blob:app://localhost/1234", K::other, D::refuse},
      {"about:blank", K::other, D::refuse},
      {"ftp://example.org/", K::link, D::refuse},
      {"app://localhost.evil.example/", K::link, D::refuse},
      {"sms:+15551234", K::link, D::refuse},
      {"", K::other, D::refuse},
  };
  // An EXPECT, so one wrong row does not hide those after it; where two rows share an address, the
  // expected decision tells them apart.
  for (const auto& c : cases) EXPECT_EQ(navigation_rule(c.url, c.kind), c.decision) << c.url;
}

}  // namespace
}  // namespace app
