#include "hub/cloud/key_sync.hpp"

#include "hub/core/async_sync.hpp"
#include "hub/core/hub_context.hpp"

namespace hub {

boost::asio::awaitable<void> sync_member_keys(std::shared_ptr<HubContext> ctx) {
  for (;;) {
    // The pass itself is not built yet: the loop only waits, and sends nothing.
    co_await sleep_or_wake_for(key_sync_period, ctx->key_sync_wake);
  }
}

}  // namespace hub
