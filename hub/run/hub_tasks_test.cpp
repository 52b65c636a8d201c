// The long-lived tasks wait on their own wake-ups: a notification given to one is taken by that
// task's next wait and by no other.

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "hub/cloud/key_sync.hpp"
#include "hub/position/gps_poll.hpp"
#include "hub/routers/router_poll.hpp"
#include "hub/run/checkin.hpp"
#include "hub/run/context_build.hpp"
#include "hub/sensors/sensor_jobs.hpp"
#include "hub/state/hub_context.hpp"
#include "hub/valves/linktap_supervision.hpp"
#include "testing/temp_dir.hpp"

namespace {

// Each task takes its own layer's context; the test hands it the whole hub's.
using Task = std::function<boost::asio::awaitable<void>(std::shared_ptr<hub::HubContext>)>;

// Each wake-up reached by a function: a pointer to member cannot reach those kept in a virtual base.
using Wake = hub::Notify& (*)(hub::HubContext&);
constexpr Wake checkin_wake = [](hub::HubContext& c) -> hub::Notify& { return c.checkin_wake; };
constexpr Wake key_sync_wake = [](hub::HubContext& c) -> hub::Notify& { return c.key_sync_wake; };
constexpr Wake linktap_wake = [](hub::HubContext& c) -> hub::Notify& { return c.linktap_wake; };
constexpr Wake gps_wake = [](hub::HubContext& c) -> hub::Notify& { return c.gps_wake; };
constexpr Wake router_wake = [](hub::HubContext& c) -> hub::Notify& { return c.router_wake; };
constexpr Wake sensor_jobs_wake = [](hub::HubContext& c) -> hub::Notify& { return c.sensor_jobs_wake; };

TEST(HubTasks, EachWakeDrivenTaskTakesItsOwnWakeUp) {
  struct Case {
    const char* name;
    Task task;
    Wake wake;
  };
  const Case cases[] = {
      {"checkin_loop", hub::checkin_loop, checkin_wake},
      {"sync_member_keys", hub::sync_member_keys, key_sync_wake},
      {"linktap_loop", hub::linktap_loop, linktap_wake},
      {"poll_gps_source", hub::poll_gps_source, gps_wake},
      {"poll_routers_loop", hub::poll_routers_loop, router_wake},
      {"run_sensor_jobs", hub::run_sensor_jobs, sensor_jobs_wake},
  };
  const std::vector<Wake> all = {checkin_wake, key_sync_wake, linktap_wake, gps_wake, router_wake, sensor_jobs_wake};
  for (const auto& c : cases) {
    testing_support::TempDir state;
    // A gateway host without valves: the LinkTap task goes straight to its wait, with no LAN scan.
    testing_support::write_file(state.path() / "Saltwhistler" / "hub.json",
                                R"({"linktap":{"host":"127.0.0.1:9","gwId":"","devIds":[]}})");
    auto ctx = hub::build_hub_context(state.path(), "https://cloud.invalid");
    {
      boost::asio::io_context io;
      boost::asio::co_spawn(io, c.task(ctx), boost::asio::detached);
      io.poll();
      // Wake every task's notification: this task takes its own and waits again; the others
      // stay stored for tasks that are not running.
      for (auto wake : all) wake(*ctx).notify_one();
      io.poll();
      for (auto wake : all) EXPECT_EQ(wake(*ctx).try_take(), wake != c.wake) << c.name;
    }
  }
}

}  // namespace
