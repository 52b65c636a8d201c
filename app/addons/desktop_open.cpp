#include "app/addons/desktop_open.hpp"

#include <gio/gio.h>

#include <fmt/format.h>

namespace app {

std::expected<void, std::string> open_with_desktop(std::string_view url) {
  GError* error = nullptr;
  std::string text(url);
  if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
    std::string sentence = fmt::format("could not open {}: {}", text, error ? error->message : "no handler");
    if (error) g_error_free(error);
    return std::unexpected(sentence);
  }
  return {};
}

}  // namespace app
