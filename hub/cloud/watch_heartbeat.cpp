#include "hub/cloud/watch_heartbeat.hpp"

#include "hub/cloud/cloud_context.hpp"
#include "hub/core/async_sync.hpp"

namespace hub {

boost::asio::awaitable<void> watch_heartbeat_loop(std::shared_ptr<CloudContext> /*ctx*/) {
  for (;;) {
    // The pass itself is not built yet: the loop only waits, and sends nothing.
    co_await sleep_for(watch_heartbeat_period);
  }
}

}  // namespace hub
