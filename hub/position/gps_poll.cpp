#include "hub/position/gps_poll.hpp"

#include "hub/core/async_sync.hpp"
#include "hub/core/hub_context.hpp"

namespace hub {

boost::asio::awaitable<void> poll_gps_source(std::shared_ptr<HubContext> ctx) {
  for (;;) {
    // The pass itself is not built yet: the loop only waits, and sends nothing.
    co_await sleep_or_wake_for(gps_poll_period, ctx->gps_wake);
  }
}

}  // namespace hub
