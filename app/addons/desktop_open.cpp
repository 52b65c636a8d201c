#include "app/addons/desktop_open.hpp"

#include <gio/gio.h>

#include <fmt/format.h>

#include <string>

#include "app/base/engine_settings.hpp"

namespace app {

std::expected<void, std::string> open_with_desktop(std::string_view url) {
  GError* error = nullptr;
  std::string text(url);
  // The settings for the app's own page are not the opened program's (a browser on the same
  // engine would take them too).
  GAppLaunchContext* context = g_app_launch_context_new();
  for (const auto& [name, value] : page_engine_settings()) {
    g_app_launch_context_unsetenv(context, std::string(name).c_str());
  }
  const bool launched = g_app_info_launch_default_for_uri(text.c_str(), context, &error);
  g_object_unref(context);
  if (!launched) {
    std::string sentence = fmt::format("could not open {}: {}", text, error ? error->message : "no handler");
    if (error) g_error_free(error);
    return std::unexpected(sentence);
  }
  return {};
}

}  // namespace app
