#include "hub/cloud/self_update.hpp"

#include "hub/core/hub_log.hpp"

namespace hub {

boost::asio::awaitable<void> self_update_task(std::filesystem::path state_base) {
  (void)state_base;
  // Fetching, checking and installing releases is not part of this hub yet: say so, never pretend.
  log_line("hub: self-update failed: this hub cannot download or install releases yet");
  co_return;
}

}  // namespace hub
