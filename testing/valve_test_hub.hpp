#pragma once

// For the valve tests: a registered hub context over a temporary state folder, with an injected
// wall clock, a hub.json whose LinkTap gateway is a fake one on loopback, a cloud that is not
// there (so reports wait in the hub), and a run time on its own thread so that a test can hold a
// lock while a command runs.

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "hub/core/hub_config.hpp"
#include "hub/run/context_build.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/cloud_test_hub.hpp"
#include "testing/fake_linktap_gateway.hpp"
#include "testing/io_thread.hpp"
#include "testing/temp_dir.hpp"

namespace hub::valve_test {

inline constexpr std::int64_t T0 = 1'767'225'600'000;  // 2026-01-01 00:00:00 UTC

class ValveTestHub {
 public:
  ValveTestHub() : ctx(build_hub_context(state.path(), std::string(cloud_test::absent_cloud_base))) {
    ctx->wall_now = [this] { return now_ms.load(); };
    HubConfig config;
    config.linktap = {gateway.host(), "G1", {"A1", " B2 "}};
    (void)save_hub_config(state.path(), config);
    cloud_test::register_hub(state.path());
  }

  // Every report the hub holds for the cloud, oldest first.
  std::vector<ReportItem> held_reports() { return cloud_test::held_reports(*ctx); }

  // Starts a task on the run time; its result arrives in the future.
  template <typename T>
  std::future<T> start(boost::asio::awaitable<T> task) {
    return runtime_.start(std::move(task));
  }
  template <typename T>
  T run(boost::asio::awaitable<T> task) {
    return runtime_.run(std::move(task));
  }

  // The supervision's valve state for the configured gateway, as it would build it.
  void build_valve_state(VolumeUnit unit = VolumeUnit::litre) {
    auto built = new_linktap_state({gateway.host(), "G1"}, {"A1", "B2"}, ValveProfile{600, 378.0, false});
    built.unit = unit;
    ctx->valve_state.unshared() = std::move(built);
  }
  LinkTapState& valve_state() { return *ctx->valve_state.unshared(); }

  testing_support::FakeLinkTapGateway gateway;
  testing_support::TempDir state;
  std::shared_ptr<HubContext> ctx;
  std::atomic<std::int64_t> now_ms{T0};

 private:
  testing_support::IoThread runtime_;  // last: its tasks end before what they use
};

}  // namespace hub::valve_test
