/*
 * Tries is_lan_host_text on both sides of its limits, with ports 1 and 65535 accepted and 0 and
 * 65536 refused.
 */
#include "hub/net/url_target.hpp"

#include <gtest/gtest.h>

namespace hub {
namespace {

TEST(LanHostText, OnlyANameOrAddressWithAnOptionalPortGoesOut) {
  for (const char* good : {"10.77.0.2", "gw.local", "gw-1:8080", "127.0.0.1:1", "G:65535"}) {
    EXPECT_TRUE(is_lan_host_text(good)) << good;
  }
  // In "gw:80:81" the second colon lands in the port text and fails as a non-digit.
  for (const char* bad : {"", ":80", "gw:", "gw:0", "gw:65536", "gw:8o", "gw:80:81", "gw/x", "user@gw", "gw local",
                          "gw\r\nX-Injected: 1", "gw\n", "[::1]:80", "gw:+80", "gw_1", "gw:123456"}) {
    EXPECT_FALSE(is_lan_host_text(bad)) << bad;
  }
}

}  // namespace
}  // namespace hub
