#include "hub/valves/sensor_forward.hpp"

#include "hub/core/async_sync.hpp"
#include "hub/core/hub_context.hpp"

namespace hub {

boost::asio::awaitable<void> sensor_forward_loop(std::shared_ptr<HubContext> /*ctx*/) {
  for (;;) {
    // The pass itself is not built yet: the loop only waits, and sends nothing.
    co_await sleep_for(sensor_forward_period);
  }
}

}  // namespace hub
