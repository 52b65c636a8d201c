#include "app/run/app_setup.hpp"

#include "app/addons/app_addons.hpp"

namespace app {

std::expected<void, std::string> app_setup(RunningApp& app) {
  if (auto added = app.add_addon(make_updater_addon()); !added) return added;
  if (auto added = app.add_addon(make_process_addon()); !added) return added;
  // Step 3, the webhook receiver on 0.0.0.0:3030, joins here when it is built: co_spawn
  // webhook_listener(app.handle()) on app.runtime().io(), detached, its failures its own.
  return {};
}

}  // namespace app
