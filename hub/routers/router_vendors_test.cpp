#include "hub/routers/router_vendors.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace hub {
namespace {

TEST(RouterVendors, RouterFieldDefaults) {
  EXPECT_EQ(default_router_name(std::nullopt), "Router");
  EXPECT_EQ(default_router_name(std::string()), "");
  EXPECT_EQ(default_router_name(std::string("Bow")), "Bow");

  const RouterConfig empty = router_config_or_default(std::nullopt);
  EXPECT_TRUE(empty.id.empty() && empty.vendor.empty() && empty.password.empty());
  EXPECT_EQ(empty.port, 0);
  EXPECT_EQ(empty.pollSecs, 0u);
  EXPECT_FALSE(empty.gpsEnabled);
  EXPECT_TRUE(empty.enabled);
  RouterConfig stored;
  stored.id = "r1";
  stored.enabled = false;
  EXPECT_EQ(router_config_or_default(stored), stored);
}

}  // namespace
}  // namespace hub
