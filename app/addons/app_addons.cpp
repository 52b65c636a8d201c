#include "app/addons/app_addons.hpp"

#include <sys/utsname.h>

#include <fmt/format.h>

namespace app {
namespace {

// The OS-information add-on puts what it knows into the page before the page's scripts run, so
// the page makes no call for it.
class OsAddon : public PendingAddon {
 public:
  OsAddon() : PendingAddon("os") {}

  std::string page_script() const override {
    struct utsname u {};
    std::string arch = ::uname(&u) == 0 ? u.machine : "";
    return fmt::format("Object.defineProperty(window, '__OVIK_OS__', {{value: Object.freeze({})}});",
                       nlohmann::json{{"arch", arch}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
};

}  // namespace

std::unique_ptr<Addon> make_oauth_addon() {
  return std::make_unique<PendingAddon>("oauth");
}
std::unique_ptr<Addon> make_shell_addon() {
  return std::make_unique<PendingAddon>("shell");
}
std::unique_ptr<Addon> make_http_addon() {
  return std::make_unique<PendingAddon>("http");
}
std::unique_ptr<Addon> make_notification_addon() {
  return std::make_unique<PendingAddon>("notification");
}
std::unique_ptr<Addon> make_os_addon() {
  return std::make_unique<OsAddon>();
}
std::unique_ptr<Addon> make_updater_addon() {
  return std::make_unique<PendingAddon>("updater");
}
std::unique_ptr<Addon> make_process_addon() {
  return std::make_unique<PendingAddon>("process");
}

}  // namespace app
