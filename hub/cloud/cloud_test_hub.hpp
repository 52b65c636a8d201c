#pragma once

// For the cloud link's tests: a registered hub context over a temporary state folder whose cloud
// base is the fake cloud on loopback, an injected wall clock, and a run time on its own thread.

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "hub/core/hub_config.hpp"
#include "hub/core/hub_context.hpp"
#include "testing/fake_cloud.hpp"
#include "testing/temp_dir.hpp"

namespace hub::cloud_test {

inline constexpr std::int64_t T0 = 1'767'225'600'000;  // 2026-01-01 00:00:00 UTC
inline constexpr std::string_view hub_id = "hub_0123456789abcdef01234567";
// A token with characters that change under every encoding.
inline constexpr std::string_view token = "tK+9/x=Q";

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
      : ctx(build_hub_context(state.path(), std::move(api_base))), work_(io.get_executor()) {
    ctx->wall_now = [this] { return now_ms.load(); };
    save(registered_config());
    runner_ = std::thread([this] { io.run(); });
  }
  CloudTestHub(const CloudTestHub&) = delete;
  CloudTestHub& operator=(const CloudTestHub&) = delete;
  ~CloudTestHub() {
    work_.reset();
    io.stop();
    runner_.join();
  }

  void save(const HubConfig& config) { (void)save_hub_config(state.path(), config); }

  template <typename T>
  std::future<T> start(boost::asio::awaitable<T> task) {
    return boost::asio::co_spawn(io, std::move(task), boost::asio::use_future);
  }
  template <typename T>
  T run(boost::asio::awaitable<T> task) {
    return start(std::move(task)).get();
  }

  testing_support::TempDir state;
  std::shared_ptr<HubContext> ctx;
  std::atomic<std::int64_t> now_ms{T0};
  boost::asio::io_context io;

 private:
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread runner_;
};

}  // namespace hub::cloud_test
