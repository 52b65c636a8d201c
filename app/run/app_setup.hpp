#pragma once

// The shell's setup hook, called once on the main thread when the window exists: the updater and
// process add-ons, then the local webhook receiver as a detached task on the run time.

#include <expected>
#include <string>

#include "app/addons/running_app.hpp"

namespace app {

// Success, or the failing add-on's sentence; after a failure the later steps do not run.
std::expected<void, std::string> app_setup(RunningApp& app);

}  // namespace app
