#pragma once

// The add-ons the app registers, by name. Those whose commands are not built yet are empty shells:
// they take their place in the order, and every command of theirs answers "Command {} not found".

#include <memory>
#include <string>

#include "app/addons/addon.hpp"

namespace app {

// An add-on with no commands yet.
class PendingAddon : public Addon {
 public:
  using Addon::Addon;
  bool handle(std::string_view, NativeCall&) override { return false; }
};

// Registered on the builder, in this order.
std::unique_ptr<Addon> make_oauth_addon();
std::unique_ptr<Addon> make_shell_addon();
std::unique_ptr<Addon> make_http_addon();
std::unique_ptr<Addon> make_notification_addon();
std::unique_ptr<Addon> make_os_addon();
// Added by the setup hook on the running app.
std::unique_ptr<Addon> make_updater_addon();
std::unique_ptr<Addon> make_process_addon();

}  // namespace app
