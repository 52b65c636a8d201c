#include "hub/cloud/cloud_self_update.hpp"

namespace hub {

boost::asio::awaitable<CloudInstallOutcome> install_release_for_cloud(const CloudHttpClient& http) {
  (void)http;
  // Fetching, checking and installing releases is not part of this hub yet: a failed install,
  // which the command handling acknowledges so that the cloud stops asking.
  co_return CloudInstallOutcome{CloudInstallOutcome::Kind::failed, "this hub cannot download or install releases yet"};
}

boost::asio::awaitable<void> restart_into_release(HubContext& ctx, std::string version) {
  // Never reached while no release can be installed.
  (void)ctx;
  (void)version;
  co_return;
}

}  // namespace hub
