// GET /api/hub/ping on fresh, registered and damaged hubs.

#include "hub/api/setup_gate.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "hub/core/hub_config.hpp"
#include "hub/core/hub_context.hpp"
#include "testing/temp_dir.hpp"

namespace {

using testing_support::TempDir;

TEST(Ping, AnswersFromHubJsonAndTheSetupWindow) {
  struct Case {
    const char* name;
    std::optional<hub::HubConfig> config;  // none: no hub.json
    const char* file_text;                 // written instead when set
    bool window_closed;
    const char* body;
  };
  hub::HubConfig registered;
  registered.vid = "v1";
  registered.token = "secret";
  hub::HubConfig vid_only;
  vid_only.vid = "v1";
  const Case cases[] = {
      {"fresh", std::nullopt, nullptr, false,
       R"({"adoptable":true,"configDamaged":false,"ok":true,"registered":false,"version":"0.3.61"})"},
      {"fresh, window closed", std::nullopt, nullptr, true,
       R"({"adoptable":false,"configDamaged":false,"ok":true,"registered":false,"version":"0.3.61"})"},
      {"registered", registered, nullptr, false,
       R"({"adoptable":false,"configDamaged":false,"ok":true,"registered":true,"version":"0.3.61"})"},
      {"vid without token", vid_only, nullptr, false,
       R"({"adoptable":true,"configDamaged":false,"ok":true,"registered":false,"version":"0.3.61"})"},
      {"damaged", std::nullopt, "{ not json", false,
       R"({"adoptable":false,"configDamaged":true,"ok":true,"registered":false,"version":"0.3.61"})"},
  };
  for (const auto& c : cases) {
    TempDir state;
    if (c.config) {
      ASSERT_TRUE(hub::save_hub_config(state.path(), *c.config)) << c.name;
    }
    if (c.file_text) {
      std::filesystem::create_directories(hub::hub_config_path(state.path()).parent_path());
      testing_support::write_file(hub::hub_config_path(state.path()), c.file_text);
    }
    auto ctx = hub::build_hub_context(state.path(), "https://cloud.invalid");
    if (c.window_closed) ctx->started_at = std::chrono::steady_clock::now() - std::chrono::seconds(901);
    const auto reply = hub::route_ping(*ctx);
    EXPECT_EQ(reply.status, 200) << c.name;
    EXPECT_EQ(reply.body, c.body) << c.name;
  }
}

TEST(Ping, WindowIncludesItsLastInstant) {
  TempDir state;
  auto ctx = hub::build_hub_context(state.path(), "https://cloud.invalid");
  EXPECT_TRUE(hub::inside_setup_window(*ctx, ctx->started_at + std::chrono::seconds(900)));
  EXPECT_FALSE(
      hub::inside_setup_window(*ctx, ctx->started_at + std::chrono::seconds(900) + std::chrono::nanoseconds(1)));
}

}  // namespace
