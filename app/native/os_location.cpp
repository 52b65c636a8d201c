#include "app/native/os_location.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "app/native/child_process.hpp"

namespace app::native {
namespace {

bool on_path(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty()) continue;
    const std::string candidate = std::string(dir) + "/" + std::string(program);
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace

Answer open_os_location_settings(const NativeCall&) {
  // GNOME has a Location panel of its own; other desktops get the settings address through the
  // desktop's opener (a settings app that knows the address opens it, others ignore it).
  auto started = on_path("gnome-control-center") ? start_detached("gnome-control-center", {"location"})
                                                 : start_detached("xdg-open", {"settings://privacy/location"});
  if (!started) return std::unexpected(started.error());
  return nullptr;
}

boost::asio::awaitable<Answer> macos_current_position(NativeCall&) {
  co_return std::unexpected(std::string("Native location is only implemented on macOS."));
}

}  // namespace app::native
