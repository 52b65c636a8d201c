#pragma once

// The shell's add-ons in the order they were registered, and the door through which every
// "plugin:" call reaches one of them.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/addons/addon.hpp"

namespace app {

// "plugin:{add-on}|{command}" split into its two parts; nothing for a name of another form.
struct AddonKey {
  std::string_view addon, command;
};
std::optional<AddonKey> parse_addon_key(std::string_view name);

// Where a call comes from: the window and web view that sent it, and the page they showed.
struct CallSource {
  std::string window = "main";
  std::string webview = "main";
  std::string page;
};

// "Command {} not found", the name in place of {}.
std::string command_not_found(std::string_view name);

// Used on the main thread only, like the page bridge that calls it.
class AddonRegistry {
 public:
  // Takes the add-on in and initialises it at once. A second add-on of the same name, or one
  // whose initialisation fails, stays out, and the sentence names it.
  std::expected<void, std::string> add(std::unique_ptr<Addon> addon, const AddonHost& host);

  // The names in registration order.
  std::vector<std::string> names() const;
  Addon* find(std::string_view name) const;

  // From now on every call passes `table`'s gate before it reaches an add-on. The table outlives
  // the registry.
  void guard_with(const CommandPermissionTable& table) { permissions_ = &table; }

  // Hands a "plugin:" call to its add-on. With a gate, a call that it refuses answers
  // "Command {} not allowed by ACL" (a page that is not the app's own is refused whatever the
  // key); an unknown add-on or command answers "Command {} not found" with the whole name.
  void dispatch(NativeCall call, const CallSource& source = {});

  // Every add-on's page script, in registration order.
  std::string page_scripts() const;
  // Tells every add-on that the page is gone.
  void page_gone();

 private:
  std::vector<std::unique_ptr<Addon>> addons_;
  const CommandPermissionTable* permissions_ = nullptr;
};

}  // namespace app
