#include "app/addons/app_addons.hpp"

#include <sys/utsname.h>

#include <fmt/format.h>

namespace app {
namespace {

// The OS-information add-on puts what it knows into the page before the page's scripts run, so
// the page makes no call for it.
class OsAddon : public Addon {
 public:
  OsAddon() : Addon("os") {}

  static std::string arch() {
    struct utsname u {};
    return ::uname(&u) == 0 ? u.machine : "";
  }

  // The one command the app grants; the page has the same value already.
  bool handle(std::string_view command, NativeCall& call) override {
    if (command != "arch") return false;
    call.respond(arch());
    return true;
  }

  std::string page_script() const override {
    std::string arch = OsAddon::arch();
    return fmt::format("Object.defineProperty(window, '__OVIK_OS__', {{value: Object.freeze({})}});",
                       nlohmann::json{{"arch", arch}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
};

}  // namespace

std::unique_ptr<Addon> make_os_addon() {
  return std::make_unique<OsAddon>();
}

}  // namespace app
