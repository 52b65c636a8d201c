/*
 * Holds the add-ons and routes a page call to one of them. A call's name goes first through the
 * permission table, when one is set, and is then split into add-on and command; the add-on found
 * gets the command together with the gate's pass. A false result from the add-on becomes the
 * not-found answer here.
 */
#include "app/addons/addon_registry.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/config/app_origin.hpp"

namespace app {

// Splits at the first bar, so "plugin:http|fetch|x" gives "http" and "fetch|x". Both parts are
// views into `name` and must not outlive it.
std::optional<AddonKey> parse_addon_key(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (!name.starts_with(prefix)) return std::nullopt;
  auto rest = name.substr(prefix.size());
  auto bar = rest.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return AddonKey{rest.substr(0, bar), rest.substr(bar + 1)};
}

std::string command_not_found(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

std::expected<void, std::string> AddonRegistry::add(std::unique_ptr<Addon> addon, const AddonHost& host) {
  // Checked before `initialize` runs, so a refused duplicate has had no start-up effects.
  if (find(addon->name())) return std::unexpected(fmt::format("the add-on {} is already registered", addon->name()));
  if (auto ready = addon->initialize(host); !ready) {
    return std::unexpected(fmt::format("the add-on {} could not start: {}", addon->name(), ready.error()));
  }
  addons_.push_back(std::move(addon));
  return {};
}

std::vector<std::string> AddonRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& a : addons_) out.push_back(a->name());
  return out;
}

Addon* AddonRegistry::find(std::string_view name) const {
  auto it = std::find_if(addons_.begin(), addons_.end(), [&](const auto& a) { return a->name() == name; });
  return it == addons_.end() ? nullptr : it->get();
}

void AddonRegistry::dispatch(NativeCall call, const CallSource& source) {
  // Copies: the add-on may move the call away. The responder stays with us too, so that a
  // command the add-on does not have is still answered.
  auto respond = call.respond;
  auto name = call.name;
  // Stays as default-constructed when no table is set, and the add-on is called with that.
  GatePass pass;
  if (permissions_) {
    CallOrigin origin{source.window, source.webview, source.page, is_app_url(source.page)};
    auto verdict = check_command(*permissions_, name, origin);
    if (!verdict) {
      respond(std::unexpected(verdict.error()));
      return;
    }
    pass = std::move(*verdict);
  }
  auto key = parse_addon_key(name);
  Addon* addon = key ? find(key->addon) : nullptr;
  std::string command = key ? std::string(key->command) : std::string();
  // An add-on that returns false must not have answered already, or the call would be answered
  // twice.
  if (!addon || !addon->handle_granted(command, call, pass)) respond(std::unexpected(command_not_found(name)));
}

std::string AddonRegistry::page_scripts() const {
  std::string out;
  for (const auto& a : addons_) {
    auto script = a->page_script();
    if (!script.empty()) out += script + "\n";
  }
  return out;
}

void AddonRegistry::page_gone() {
  for (const auto& a : addons_) a->page_gone();
}

}  // namespace app
