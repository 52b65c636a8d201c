#include "hub/valves/linktap_supervision.hpp"

#include "hub/core/async_sync.hpp"
#include "hub/core/hub_context.hpp"

namespace hub {

boost::asio::awaitable<void> linktap_loop(std::shared_ptr<HubContext> ctx) {
  for (;;) {
    // The pass itself is not built yet: the loop only waits, and sends nothing.
    co_await sleep_or_wake_for(linktap_supervision_period, ctx->linktap_wake);
  }
}

}  // namespace hub
