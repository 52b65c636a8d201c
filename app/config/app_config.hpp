#pragma once

// The app's whole configuration, built into the program: identity, the one window, the security
// policy, how the front end is produced, the bundle, the add-ons' settings and the package. The
// app reads no configuration file; `build_app_context` assembles it once at start.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/config/asset_provider.hpp"
#include "app/config/command_permissions.hpp"
#include "app/config/content_policy.hpp"
#include "app/config/semver.hpp"
#include "app/config/window_icon.hpp"

namespace app {

struct WindowSpec {
  std::string label = "main";
  std::string url = "index.html";  // the entry page, on the app's own origin
  std::string title;
  int width = 800, height = 600;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true, shadow = true;
  bool visible = true, focus = true, focusable = true;
  bool fullscreen = false, maximized = false, transparent = false, centered = false;
  bool always_on_top = false, always_on_bottom = false, all_workspaces = false;
  bool content_protected = false, skip_taskbar = false;
  // The web view's settings.
  bool drag_drop = true;
  bool zoom_hotkeys = false;
  bool incognito = false;  // private browsing: nothing kept between runs
  bool javascript = true;
  bool autofill = true;
  bool browser_extensions = false;
  friend bool operator==(const WindowSpec&, const WindowSpec&) = default;
};

struct SecurityPolicy {
  std::string csp;                     // the content policy, completed per page
  std::optional<std::string> dev_csp;  // none: the content policy applies in every build
  ModificationSwitch modification;     // allowed: nonces and hashes go into script-src and style-src
  bool freeze_prototype = false;
  std::map<std::string, std::string> headers;     // extra response headers: none
  std::vector<std::string> asset_protocol_scope;  // empty: no local file is reachable
  bool isolation = false;
  bool global_bridge_object = false;  // the bridge is not published as the shell's own global
  friend bool operator==(const SecurityPolicy&, const SecurityPolicy&) = default;
};

struct DevServer {
  std::string scheme, host;
  std::uint16_t port = 0;
  std::string path;
  friend bool operator==(const DevServer&, const DevServer&) = default;
};

struct BuildSettings {
  DevServer dev_url;                         // where the front end is tried during development
  std::string frontend_dist;                 // the built front end, relative to the app's sources
  std::vector<std::string> before_commands;  // none
  std::vector<std::string> watched_folders;  // none
  friend bool operator==(const BuildSettings&, const BuildSettings&) = default;
};

struct BundleSettings {
  std::vector<std::string> icons;
  std::optional<std::string> webview_runtime_folder;  // none: the web view installed on the machine
  friend bool operator==(const BundleSettings&, const BundleSettings&) = default;
};

// Add-on name to its settings; each value keeps its members' order.
using AddonSettings = std::map<std::string, nlohmann::ordered_json, std::less<>>;

struct AppConfiguration {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  std::optional<std::string> main_binary_name;
  std::vector<WindowSpec> windows;
  SecurityPolicy security;
  BuildSettings build;
  BundleSettings bundle;
  AddonSettings addons;
  bool tray_icon = false;
  friend bool operator==(const AppConfiguration&, const AppConfiguration&) = default;
};

struct AppPackage {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;
  friend bool operator==(const AppPackage&, const AppPackage&) = default;
};

// Built once, read-only afterwards, shared by the shell and the add-ons.
struct AppContext {
  AppConfiguration configuration;
  AppPackage package;
  WindowIcon window_icon;
  bool tray_icon = false;
  CommandPermissionTable command_permissions;
  AssetProvider assets;
};

// The built-in configuration around the given assets. Straight-line construction; a built-in
// value that does not parse is a broken build and throws (the caller's thread reports it).
AppContext build_app_context(AssetProvider assets);

// The updater's public key as its settings carry it: a minisign key file's two lines of 56
// characters ("untrusted comment: minisign public key: " and the key id, then the key line),
// base64 encoded: 152 characters. Empty for an empty key line; throws for a
// line that is not a minisign Ed25519 public key.
std::string updater_pubkey_text(std::string_view key_line);

}  // namespace app
