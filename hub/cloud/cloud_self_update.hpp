#pragma once

// The install a cloud "self_update" command runs, behind one narrow pair of calls so that the
// release install is wired in at one place.

#include <string>

#include <boost/asio/awaitable.hpp>

namespace hub {

struct CloudContext;
class CloudHttpClient;

struct CloudInstallOutcome {
  enum class Kind { installed, not_newer, failed };
  Kind kind = Kind::failed;
  std::string text;  // installed: the new version; failed: one sentence
};

// Installs the newest release with the caller's client.
boost::asio::awaitable<CloudInstallOutcome> install_release_for_cloud(const CloudHttpClient& http);

// After an install: records the probation for `version`, waits, and asks for the restart.
boost::asio::awaitable<void> restart_into_release(CloudContext& ctx, std::string version);

}  // namespace hub
