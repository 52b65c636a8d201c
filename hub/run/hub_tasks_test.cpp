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
#include "hub/state/hub_context.hpp"
#include "hub/valves/linktap_supervision.hpp"
#include "hub/valves/sensor_jobs.hpp"
#include "testing/temp_dir.hpp"

namespace {

// Each task takes its own layer's context; the test hands it the whole hub's.
using Task = std::function<boost::asio::awaitable<void>(std::shared_ptr<hub::HubContext>)>;

TEST(HubTasks, EachWakeDrivenTaskTakesItsOwnWakeUp) {
  struct Case {
    const char* name;
    Task task;
    hub::Notify hub::HubContext::*wake;
  };
  const Case cases[] = {
      {"checkin_loop", hub::checkin_loop, &hub::HubContext::checkin_wake},
      {"sync_member_keys", hub::sync_member_keys, &hub::HubContext::key_sync_wake},
      {"linktap_loop", hub::linktap_loop, &hub::HubContext::linktap_wake},
      {"poll_gps_source", hub::poll_gps_source, &hub::HubContext::gps_wake},
      {"poll_routers_loop", hub::poll_routers_loop, &hub::HubContext::router_wake},
      {"run_sensor_jobs", hub::run_sensor_jobs, &hub::HubContext::sensor_jobs_wake},
  };
  const std::vector<hub::Notify hub::HubContext::*> all = {
      &hub::HubContext::checkin_wake, &hub::HubContext::key_sync_wake, &hub::HubContext::linktap_wake,
      &hub::HubContext::gps_wake,     &hub::HubContext::router_wake,   &hub::HubContext::sensor_jobs_wake};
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
      for (auto wake : all) ((*ctx).*wake).notify_one();
      io.poll();
      for (auto wake : all) EXPECT_EQ(((*ctx).*wake).try_take(), wake != c.wake) << c.name;
    }
  }
}

}  // namespace
