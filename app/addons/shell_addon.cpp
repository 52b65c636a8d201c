/*
 * Opens an address for the page once it has passed the pattern check. The host's own opener is
 * used when it gave one, otherwise the desktop's.
 */
#include "app/addons/shell_addon.hpp"

#include "app/addons/app_addons.hpp"

#include <fmt/format.h>

#include <regex>

#include "app/addons/desktop_open.hpp"
#include "app/base/app_log.hpp"

namespace app {
namespace {

class ShellAddon : public Addon {
 public:
  ShellAddon() : Addon("shell") {}

  std::expected<void, std::string> initialize(const AddonHost& host) override {
    open_ = host.open_url;
    return {};
  }

  bool handle(std::string_view command, NativeCall& call) override {
    if (command != "open") return false;
    auto path = CallArgs(call).text("path");
    if (!path) {
      call.respond(std::unexpected(path.error()));
      return true;
    }
    if (auto refused = shell_open_refusal(*path)) {
      call.respond(std::unexpected(*refused));
      return true;
    }
    if (open_) {
      // This opener reports no result, so the page is told of success as soon as it returns.
      open_(*path);
    } else if (auto opened = open_with_desktop(*path); !opened) {
      call.respond(std::unexpected(opened.error()));
      return true;
    }
    call.respond(nullptr);
    return true;
  }

 private:
  std::function<void(std::string_view)> open_;
};

}  // namespace

std::optional<std::string> shell_open_refusal(std::string_view path) {
  // Compiled on the first call and then reused.
  static const std::regex rule{std::string(shell_open_pattern)};
  if (std::regex_search(path.begin(), path.end(), rule)) return std::nullopt;
  return fmt::format("Scoped command argument at position 0 must match regex validation {}", shell_open_pattern);
}

std::unique_ptr<Addon> make_shell_addon() {
  return std::make_unique<ShellAddon>();
}

}  // namespace app
