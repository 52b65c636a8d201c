#pragma once

// The install a cloud "self_update" command runs, behind one narrow pair of calls so that the
// release install is wired in at one place.

#include <string>

#include <boost/asio/awaitable.hpp>

namespace hub {

struct CloudContext;

struct CloudInstallOutcome {
  enum class Kind { installed, not_newer, failed };
  Kind kind = Kind::failed;
  std::string text;  // installed: the new version; failed: one sentence
};

// Installs the newest release with a client of its own (the update tasks' time limit for each
// request), one install at a time with every other caller.
boost::asio::awaitable<CloudInstallOutcome> install_release_for_cloud();

// After an install: records the probation for `version`, waits, and asks for the restart.
boost::asio::awaitable<void> restart_into_release(CloudContext& ctx, std::string version);

}  // namespace hub
