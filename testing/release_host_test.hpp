#pragma once

// The set-up the update process tests share: the release host up, a state folder for the hub and a
// work folder for the test's own files, and the real hub started on that state, stopped with
// SIGINT when the test ends.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/hub_process.hpp"
#include "testing/process.hpp"
#include "testing/release_host.hpp"
#include "testing/temp_dir.hpp"

namespace testing_support {

class ReleaseHostTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host.ready()); }
  void TearDown() override { (void)stop_hub(); }

  // SIGINT, then the exit status within 10 s; none when no hub was started or it did not end.
  std::optional<int> stop_hub() {
    if (!hub) return std::nullopt;
    hub->signal(SIGINT);
    return hub->wait_exit(std::chrono::seconds(10));
  }

  // The hub's hub.json: `config` with the owner key "k-owner".
  void write_hub_config(nlohmann::json config) {
    config["member_keys"] = nlohmann::json::array({{{"key", "k-owner"}, {"uid", "u1"}, {"role", "owner"}}});
    write_file(hub_json_path(state.path()), config.dump());
  }

  // Starts `binary` on the state folder, logging to standard error only, and waits for its banner.
  void start_hub(const std::string& binary, std::chrono::milliseconds timeout) {
    hub.emplace(binary, hub_options(state.path()));
    ASSERT_TRUE(hub_ready(*hub, timeout));
  }

  ReleaseHost host;
  TempDir state, work;
  std::optional<ChildProcess> hub;
};

}  // namespace testing_support
