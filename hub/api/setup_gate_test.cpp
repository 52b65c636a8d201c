// GET /api/hub/ping on fresh, registered and damaged hubs.

#include "hub/api/setup_gate.hpp"

#include <gtest/gtest.h>

#include "hub/core/hub_config.hpp"
#include "hub/core/hub_context.hpp"
#include "testing/temp_dir.hpp"

namespace {

using testing_support::TempDir;

std::shared_ptr<hub::HubContext> context_over(const TempDir& state) {
  return hub::build_hub_context(state.path(), "https://cloud.invalid");
}

TEST(Ping, FreshHubIsAdoptableInsideTheWindow) {
  TempDir state;
  auto ctx = context_over(state);
  const auto reply = hub::route_ping(*ctx);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"adoptable":true,"configDamaged":false,"ok":true,"registered":false,"version":"0.3.61"})");

  ctx->started_at = std::chrono::steady_clock::now() - std::chrono::seconds(901);
  EXPECT_EQ(hub::route_ping(*ctx).body,
            R"({"adoptable":false,"configDamaged":false,"ok":true,"registered":false,"version":"0.3.61"})");
}

TEST(Ping, RegisteredHubIsNotAdoptable) {
  TempDir state;
  hub::HubConfig config;
  config.vid = "v1";
  config.token = "secret";
  ASSERT_TRUE(hub::save_hub_config(state.path(), config));
  auto ctx = context_over(state);
  EXPECT_EQ(hub::route_ping(*ctx).body,
            R"({"adoptable":false,"configDamaged":false,"ok":true,"registered":true,"version":"0.3.61"})");
}

TEST(Ping, VidWithoutTokenIsNotRegisteredButAdoptable) {
  TempDir state;
  hub::HubConfig config;
  config.vid = "v1";
  ASSERT_TRUE(hub::save_hub_config(state.path(), config));
  auto ctx = context_over(state);
  EXPECT_EQ(hub::route_ping(*ctx).body,
            R"({"adoptable":true,"configDamaged":false,"ok":true,"registered":false,"version":"0.3.61"})");
}

TEST(Ping, DamagedFileIsReportedAndNotAdoptable) {
  TempDir state;
  std::filesystem::create_directories(hub::hub_config_path(state.path()).parent_path());
  testing_support::write_file(hub::hub_config_path(state.path()), "{ not json");
  auto ctx = context_over(state);
  const auto reply = hub::route_ping(*ctx);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"adoptable":false,"configDamaged":true,"ok":true,"registered":false,"version":"0.3.61"})");
}

}  // namespace
