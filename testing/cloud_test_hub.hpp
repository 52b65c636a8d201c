#pragma once

// For the tests of every part that reports to the cloud: a registered hub context over a
// temporary state folder whose cloud base is the fake cloud on loopback (or, deliberately, a
// cloud that is not there), an injected wall clock, and a run time on its own thread.

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hub/core/hub_config.hpp"
#include "hub/run/context_build.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/fake_cloud.hpp"
#include "testing/io_thread.hpp"
#include "testing/temp_dir.hpp"

namespace hub::cloud_test {

inline constexpr std::int64_t T0 = 1'767'225'600'000;  // 2026-01-01 00:00:00 UTC
inline constexpr std::string_view hub_id = "hub_0123456789abcdef01234567";
// A token with characters that change under every encoding.
inline constexpr std::string_view token = "tK+9/x=Q";

// A cloud base on loopback where nothing listens: every post fails at once with a refused
// connection, as while the cloud is away, and the reports wait in the hub. Nothing leaves the
// test's network namespace.
inline constexpr std::string_view absent_cloud_base = "http://127.0.0.1:1";

// Gives the hub.json under `state` a vehicle id and a token (keeping the rest): a hub that is not
// registered discards its reports, a registered one keeps them for the cloud.
inline void register_hub(const std::filesystem::path& state) {
  HubConfig config = load_hub_config(state);
  config.vid = "v-test";
  config.token = "t-test";
  (void)save_hub_config(state, config);
}

// Every report the hub holds for the cloud, oldest first: the batch a failed post kept, then the
// backlog. Read while no task runs.
inline std::vector<ReportItem> held_reports(HubContext& ctx) {
  std::vector<ReportItem> items;
  if (const auto& kept = ctx.report_send_state.unshared()) items = kept->items;
  for (const auto& item : ctx.report_backlog.unshared()) items.push_back(item);
  return items;
}

inline HubConfig registered_config() {
  HubConfig config;
  config.hub_id = hub_id;
  config.vid = "v-1";
  config.name = "Blue Moon";
  config.enabled = true;
  config.token = token;
  return config;
}

class CloudTestHub {
 public:
  explicit CloudTestHub(std::string api_base = std::string(testing_support::fake_cloud_base))
      : ctx(build_hub_context(state.path(), std::move(api_base))) {
    ctx->wall_now = [this] { return now_ms.load(); };
    save(registered_config());
  }

  void save(const HubConfig& config) { (void)save_hub_config(state.path(), config); }

  template <typename T>
  std::future<T> start(boost::asio::awaitable<T> task) {
    return runtime_.start(std::move(task));
  }
  template <typename T>
  T run(boost::asio::awaitable<T> task) {
    return runtime_.run(std::move(task));
  }

  testing_support::TempDir state;
  std::shared_ptr<HubContext> ctx;
  std::atomic<std::int64_t> now_ms{T0};

 private:
  testing_support::IoThread runtime_;  // last: its tasks end before what they use
};

}  // namespace hub::cloud_test
