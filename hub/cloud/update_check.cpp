#include "hub/cloud/update_check.hpp"

#include "hub/cloud/cloud_context.hpp"
#include "hub/core/async_sync.hpp"

namespace hub {

boost::asio::awaitable<void> update_check_loop(std::shared_ptr<CloudContext> /*ctx*/) {
  for (;;) {
    // The pass itself is not built yet: the loop only waits, and sends nothing.
    co_await sleep_for(update_check_period);
  }
}

}  // namespace hub
