#include "hub/cloud/key_sync.hpp"

#include "hub/core/async_sync.hpp"
#include "hub/core/hub_context.hpp"

namespace hub {

KeySyncState member_keys_state(const std::optional<std::string>& signature, std::int64_t now_ms) {
  KeySyncState state;
  if (signature) state.signature = checked_keys_signature(*signature);
  state.last_sync_ms = now_ms;
  state.pending = KeySyncReason::boot;
  return state;
}

boost::asio::awaitable<void> sync_member_keys(std::shared_ptr<HubContext> ctx) {
  for (;;) {
    // The pass itself is not built yet: the loop only waits, and sends nothing.
    co_await sleep_or_wake_for(key_sync_period, ctx->key_sync_wake);
  }
}

}  // namespace hub
