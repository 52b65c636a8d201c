/*
 * Runs a release install for the cloud with an HTTP client made for that one install, and
 * translates the result into the cloud's own outcome type. The restart is a separate call, to be
 * made after an install has succeeded.
 */
#include "hub/cloud/cloud_self_update.hpp"

#include "hub/cloud/cloud_context.hpp"
#include "hub/cloud/cloud_http.hpp"
#include "hub/cloud/self_update.hpp"

namespace hub {

boost::asio::awaitable<CloudInstallOutcome> install_release_for_cloud() {
  auto http = make_cloud_http_client(release_check_timeout, release_binary_cap);
  if (!http) co_return CloudInstallOutcome{CloudInstallOutcome::Kind::failed, http.error()};
  const InstallOutcome outcome = co_await install_release(*http);
  // Starts as failed, so a kind the switch does not name is never reported as an install.
  CloudInstallOutcome::Kind kind = CloudInstallOutcome::Kind::failed;
  switch (outcome.kind) {
    case InstallOutcome::Kind::installed:
      kind = CloudInstallOutcome::Kind::installed;
      break;
    case InstallOutcome::Kind::not_newer:
      kind = CloudInstallOutcome::Kind::not_newer;
      break;
    case InstallOutcome::Kind::failed:
      kind = CloudInstallOutcome::Kind::failed;
      break;
  }
  co_return CloudInstallOutcome{kind, outcome.text};
}

boost::asio::awaitable<void> restart_into_release(CloudContext& ctx, std::string version) {
  co_await restart_into_installed(ctx.state_base, version, requested_restart_delay);
}

}  // namespace hub
