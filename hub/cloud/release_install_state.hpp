#pragma once

// What this process has done to the hub's binary on disk. One install at a time: every install (a
// member's request, a cloud command, the automatic one) holds `installed`'s lock from its first
// download to its last rename, and one that waited compares with what the first put in place.
// The binary is the process's own, so there is one state per process (release_install_state).

#include <atomic>
#include <optional>
#include <string>

#include "hub/core/async_sync.hpp"

namespace hub {

struct ReleaseInstallState {
  AsyncMutexed<std::optional<std::string>> installed;  // the version an install of this run put in place
  // Set once this run wrote a probation marker: it is restarting into that version, so its own
  // probation watch leaves the marker to the next run.
  std::atomic<bool> probation_recorded{false};
};

// This process's state.
ReleaseInstallState& release_install_state();

}  // namespace hub
