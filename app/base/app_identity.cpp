/*
 * Chooses the base folder from the environment, creates it and the app's own folder inside it, and
 * returns the path or a sentence with the reason.
 */
#include "app/base/app_identity.hpp"

#include <sys/stat.h>

#include <fmt/format.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace app {

std::expected<std::filesystem::path, std::string> app_data_dir() {
  std::filesystem::path base;
  // An empty or relative value counts as unset, so HOME is tried next.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    return std::unexpected(std::string("cannot find the user's data folder — neither XDG_DATA_HOME nor HOME is set"));
  }
  auto dir = base / app_identifier;
  std::error_code ec;
  // `ec` is not read: if the base is still missing, mkdir fails and its errno is reported.
  std::filesystem::create_directories(base, ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(
        fmt::format("cannot create the app's data folder {}: {}", dir.string(), std::strerror(errno)));
  }
  return dir;
}

}  // namespace app
