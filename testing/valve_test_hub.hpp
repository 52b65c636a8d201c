#pragma once

// For the valve tests: a hub context over a temporary state folder, with an injected wall clock,
// a hub.json whose LinkTap gateway is a fake one on loopback, and a run time on its own thread
// so that a test can hold a lock while a command runs.

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "hub/core/hub_config.hpp"
#include "hub/run/context_build.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/fake_linktap_gateway.hpp"
#include "testing/temp_dir.hpp"

namespace hub::valve_test {

inline constexpr std::int64_t T0 = 1'767'225'600'000;  // 2026-01-01 00:00:00 UTC

class ValveTestHub {
 public:
  ValveTestHub() : ctx(build_hub_context(state.path(), "https://cloud.invalid")), work_(io.get_executor()) {
    ctx->wall_now = [this] { return now_ms.load(); };
    HubConfig config;
    config.linktap = {gateway.host(), "G1", {"A1", " B2 "}};
    (void)save_hub_config(state.path(), config);
    runner_ = std::thread([this] { io.run(); });
  }
  ValveTestHub(const ValveTestHub&) = delete;
  ValveTestHub& operator=(const ValveTestHub&) = delete;
  ~ValveTestHub() {
    work_.reset();
    runner_.join();
  }

  // Starts a task on the run time; its result arrives in the future.
  template <typename T>
  std::future<T> start(boost::asio::awaitable<T> task) {
    return boost::asio::co_spawn(io, std::move(task), boost::asio::use_future);
  }
  template <typename T>
  T run(boost::asio::awaitable<T> task) {
    return start(std::move(task)).get();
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
  boost::asio::io_context io;

 private:
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread runner_;
};

}  // namespace hub::valve_test
