#include "hub/valves/sensor_jobs.hpp"

#include "hub/core/async_sync.hpp"
#include "hub/core/hub_context.hpp"

namespace hub {

boost::asio::awaitable<void> run_sensor_jobs(std::shared_ptr<HubContext> ctx) {
  for (;;) {
    // The pass itself is not built yet: the loop only waits, and sends nothing.
    co_await sleep_or_wake_for(sensor_jobs_period, ctx->sensor_jobs_wake);
  }
}

}  // namespace hub
