#include "hub/cloud/checkin.hpp"

#include "hub/cloud/cloud_context.hpp"
#include "hub/core/async_sync.hpp"

namespace hub {

boost::asio::awaitable<void> checkin_loop(std::shared_ptr<CloudContext> ctx) {
  for (;;) {
    // The pass itself is not built yet: the loop only waits, and sends nothing.
    co_await sleep_or_wake_for(checkin_period, ctx->checkin_wake);
  }
}

}  // namespace hub
