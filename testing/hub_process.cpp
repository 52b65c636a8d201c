/*
 * Gives tests the hub's configuration path and environment, and turns the wait for its banner into
 * a gtest result.
 */
#include "testing/hub_process.hpp"

namespace testing_support {

std::filesystem::path hub_json_path(const std::filesystem::path& state) {
  return state / "Saltwhistler" / "hub.json";
}

ProcessOptions hub_options(const std::filesystem::path& state) {
  return {{}, {{"SW_HUB_STATE_DIR", state.string()}, {"SW_HUB_LOG_DIR", std::nullopt}}};
}

::testing::AssertionResult hub_ready(ChildProcess& hub, std::chrono::milliseconds timeout, std::string_view banner) {
  if (hub.wait_for_stderr(banner, timeout)) return ::testing::AssertionSuccess();
  // Read after the wait has failed, so it includes what came during it.
  return ::testing::AssertionFailure() << hub.stderr_text();
}

}  // namespace testing_support
