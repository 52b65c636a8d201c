#include "hub/routers/router_poll.hpp"

#include "hub/core/async_sync.hpp"
#include "hub/core/hub_context.hpp"

namespace hub {

boost::asio::awaitable<void> poll_routers_loop(std::shared_ptr<HubContext> ctx) {
  for (;;) {
    // The pass itself is not built yet: the loop only waits, and sends nothing.
    co_await sleep_or_wake_for(router_poll_period, ctx->router_wake);
  }
}

}  // namespace hub
