#include "app/run/app_setup.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "app/addons/app_addons.hpp"
#include "app/native/webhook_listener.hpp"

namespace app {

std::expected<void, std::string> app_setup(RunningApp& app) {
  if (auto added = app.add_addon(make_updater_addon()); !added) return added;
  if (auto added = app.add_addon(make_process_addon()); !added) return added;
  // The webhook receiver runs on its own from here: the hook neither waits for it nor keeps it,
  // and a port already taken costs only the receiver.
  boost::asio::co_spawn(app.runtime().io(), native::webhook_listener(app.handle()), boost::asio::detached);
  return {};
}

}  // namespace app
