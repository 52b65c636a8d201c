#pragma once

// The command permission table: which add-on commands the front end may call, from which window
// and page, and the scope entries that bound what a granted command may touch. Resolved once from
// the app's one grant and the add-on manifests; the gate asks it one question per call.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/addon_manifests.hpp"

namespace app {

// A glob over labels or URLs ("*", "?", "[...]"), checked when the table is built.
class LabelPattern {
 public:
  explicit LabelPattern(std::string glob);
  bool matches(std::string_view text) const;
  const std::string& glob() const { return glob_; }
  friend bool operator==(const LabelPattern&, const LabelPattern&) = default;

 private:
  std::string glob_;
};

struct GrantOrigin {
  bool local = true;
  std::optional<LabelPattern> remote_url;  // for a remote grant: the pages it admits
  friend bool operator==(const GrantOrigin&, const GrantOrigin&) = default;
};

struct CommandGrant {
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;
  GrantOrigin origin;
  std::optional<std::uint64_t> scope_id;
  friend bool operator==(const CommandGrant&, const CommandGrant&) = default;
};

struct ScopeEntry {
  std::vector<ScopeValue> allow, deny;
  friend bool operator==(const ScopeEntry&, const ScopeEntry&) = default;
};

struct CommandPermissionTable {
  AddonManifests manifests;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  std::map<std::uint64_t, ScopeEntry> command_scopes;
  std::map<std::string, ScopeEntry, std::less<>> global_scopes;
  bool has_app_manifest = false;
  friend bool operator==(const CommandPermissionTable&, const CommandPermissionTable&) = default;
};

// "plugin:{add-on}|{command}"; a built-in family's key drops its "core:" prefix.
std::string command_key(std::string_view manifest, std::string_view command);

// The app's one grant, resolved through the manifests.
CommandPermissionTable build_command_permissions();

// Where a call comes from.
struct CallOrigin {
  std::string window;
  std::string webview;
  std::string page;    // the calling page's URL
  bool local = false;  // the app serves the page itself
};

// A call that passed: the passing grants in list order, and the scope values of their entries
// and of the add-on's global entry.
struct GatePass {
  std::vector<const CommandGrant*> grants;
  std::vector<ScopeValue> allow, deny;
};

// "Command {} not allowed by ACL", the key in place of {}.
std::string command_not_allowed(std::string_view key);

// Judges one call of `key` ("plugin:…"): refused when denied, when absent, or when no grant fits
// the page and the window or web view.
std::expected<GatePass, std::string> check_command(const CommandPermissionTable& table, std::string_view key,
                                                   const CallOrigin& origin);

// Whether `url` matches the scope pattern `pattern` ("https://*/*"): the scheme exactly, the host
// as a glob (any port when the pattern names none), the path with its query as a glob.
bool url_pattern_matches(std::string_view pattern, std::string_view url);

// The HTTP add-on's scope rule: refused when a deny value's "url" matches, accepted only when an
// allow value's does. The sentence is "url not allowed on the configured scope: {}".
std::expected<void, std::string> check_url_scope(const GatePass& pass, std::string_view url);

}  // namespace app
