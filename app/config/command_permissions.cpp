/*
 * Turns a fixed list of grants into a table of allowed and denied command keys, then judges calls
 * and URLs against it. build_command_permissions resolves each grant through the add-on manifests.
 * check_command looks up a key and gathers the fitting grants and their scope values in a
 * GatePass, and check_url_scope tests a URL against those values. A GatePass points into the table
 * it came from, so that table must outlive it unchanged.
 */
#include "app/config/command_permissions.hpp"

#include <fnmatch.h>

#include <fmt/format.h>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace app {
namespace {

constexpr std::string_view core_prefix = "core:";

// The app's one grant: the main window, local pages only.
struct GrantEntry {
  std::string_view permission;
  std::optional<ScopeEntry> scope;
};

// Only the http entry carries a scope; its single allow value ends up in the list that
// check_url_scope reads.
std::vector<GrantEntry> main_window_grant() {
  ScopeEntry https_only{{ScopeValue{{"url", "https://*/*"}}}, {}};
  return {
      {"core:default", std::nullopt},         {"http:default", https_only},
      {"notification:default", std::nullopt}, {"notification:allow-is-permission-granted", std::nullopt},
      {"oauth:allow-start", std::nullopt},    {"oauth:allow-cancel", std::nullopt},
      {"os:allow-arch", std::nullopt},        {"process:default", std::nullopt},
      {"shell:default", std::nullopt},        {"updater:default", std::nullopt},
  };
}

bool glob_matches(const std::string& glob, std::string_view text) {
  return ::fnmatch(glob.c_str(), std::string(text).c_str(), 0) == 0;
}

bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view text) {
  for (const auto& p : patterns) {
    if (p.matches(text)) return true;
  }
  return false;
}

bool scope_url_matches(const std::vector<ScopeValue>& values, std::string_view url) {
  for (const auto& v : values) {
    // A value that is not an object, or whose "url" is absent or not a string, matches nothing and
    // raises no error.
    auto member = v.is_object() ? v.find("url") : v.end();
    if (v.is_object() && member != v.end() && member->is_string() &&
        url_pattern_matches(member->get_ref<const std::string&>(), url)) {
      return true;
    }
  }
  return false;
}

}  // namespace

LabelPattern::LabelPattern(std::string glob) : glob_(std::move(glob)) {
  // fnmatch answers FNM_NOMATCH or another value for a pattern it cannot read.
  int checked = ::fnmatch(glob_.c_str(), "", 0);
  if (checked != 0 && checked != FNM_NOMATCH) throw std::invalid_argument("bad label pattern " + glob_);
}

bool LabelPattern::matches(std::string_view text) const {
  return glob_matches(glob_, text);
}

std::string command_key(std::string_view manifest, std::string_view command) {
  // "core:window" with "title" gives "plugin:window|title"; "http" with "fetch" gives
  // "plugin:http|fetch".
  if (manifest.starts_with(core_prefix)) manifest.remove_prefix(core_prefix.size());
  return fmt::format("plugin:{}|{}", manifest, command);
}

CommandPermissionTable build_command_permissions() {
  CommandPermissionTable table;
  table.manifests = addon_manifests();
  std::uint64_t next_scope = 1;
  for (const auto& entry : main_window_grant()) {
    auto resolved = resolve_permission(table.manifests, entry.permission);
    // One permission that does not resolve stops the whole build, so no partial table is returned.
    if (!resolved) throw std::logic_error(resolved.error());
    for (const auto& [manifest, permission] : *resolved) {
      CommandGrant grant{{LabelPattern("main")}, {}, GrantOrigin{}, std::nullopt};
      // Each resolved permission of a scoped entry gets a scope entry of its own.
      if (entry.scope) {
        grant.scope_id = next_scope++;
        table.command_scopes.emplace(*grant.scope_id, *entry.scope);
      }
      // Grants are appended without removing duplicates, so a command reached through two entries
      // of the list holds two equal grants.
      for (const auto& command : permission->allow_commands)
        table.allowed[command_key(manifest, command)].push_back(grant);
      for (const auto& command : permission->deny_commands)
        table.denied[command_key(manifest, command)].push_back(grant);
    }
  }
  return table;
}

std::string command_not_allowed(std::string_view key) {
  return fmt::format("Command {} not allowed by ACL", key);
}

std::expected<GatePass, std::string> check_command(const CommandPermissionTable& table, std::string_view key,
                                                   const CallOrigin& origin) {
  // A denied key is refused for every caller; the windows and origins of the denying grants are
  // not consulted.
  if (table.denied.contains(key)) return std::unexpected(command_not_allowed(key));
  auto granted = table.allowed.find(key);
  if (granted == table.allowed.end()) return std::unexpected(command_not_allowed(key));
  GatePass pass;
  for (const auto& grant : granted->second) {
    // A local page needs a local grant. A remote page needs a non-local grant whose URL pattern
    // matches it, so a local grant never serves a remote page.
    bool page_fits =
        origin.local ? grant.origin.local
                     : !grant.origin.local && grant.origin.remote_url && grant.origin.remote_url->matches(origin.page);
    if (!page_fits) continue;
    // One matching label is enough. An empty pattern list matches nothing, so with no webviews
    // listed the window label decides.
    if (!any_matches(grant.webviews, origin.webview) && !any_matches(grant.windows, origin.window)) continue;
    pass.grants.push_back(&grant);
    if (grant.scope_id) {
      if (auto scope = table.command_scopes.find(*grant.scope_id); scope != table.command_scopes.end()) {
        pass.allow.insert(pass.allow.end(), scope->second.allow.begin(), scope->second.allow.end());
        pass.deny.insert(pass.deny.end(), scope->second.deny.begin(), scope->second.deny.end());
      }
    }
  }
  if (pass.grants.empty()) return std::unexpected(command_not_allowed(key));
  // The add-on's own part of the key: "plugin:{add-on}|…".
  auto addon = key.substr(0, key.find('|'));
  // "plugin:http|fetch" is cut to "plugin:http" above and to "http" here. The min keeps a key
  // shorter than the prefix from being cut past its end.
  addon.remove_prefix(std::min(addon.size(), std::string_view("plugin:").size()));
  if (auto global = table.global_scopes.find(addon); global != table.global_scopes.end()) {
    pass.allow.insert(pass.allow.end(), global->second.allow.begin(), global->second.allow.end());
    pass.deny.insert(pass.deny.end(), global->second.deny.begin(), global->second.deny.end());
  }
  return pass;
}

bool url_pattern_matches(std::string_view pattern, std::string_view url) {
  auto sep = pattern.find("://");
  if (sep == std::string_view::npos) return false;
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed || !parsed->has_authority()) return false;
  std::string scheme(parsed->scheme());
  // Only the URL's side is lower-cased, here and for the host, so patterns must be written in
  // lower case to match.
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != pattern.substr(0, sep)) return false;
  auto rest = pattern.substr(sep + 3);
  auto slash = rest.find('/');
  std::string authority(rest.substr(0, slash));
  std::string path = slash == std::string_view::npos ? std::string("/*") : std::string(rest.substr(slash));
  std::string host(parsed->encoded_host());
  for (auto& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string host_pattern = authority;
  // A last colon that still has a ']' after it belongs to an IPv6 address, not to a port: "[::1]"
  // names no port, while "[::1]:8443" names 8443.
  if (auto colon = authority.rfind(':');
      colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    host_pattern = authority.substr(0, colon);
    if (!glob_matches(authority.substr(colon + 1), parsed->port())) return false;
  }
  // The explicit check is needed because the glob "*" would also match an empty host.
  if (host.empty() || !glob_matches(host_pattern, host)) return false;
  std::string target = parsed->encoded_path().empty() ? "/" : std::string(parsed->encoded_path());
  if (parsed->has_query()) target += "?" + std::string(parsed->encoded_query());
  return glob_matches(path, target);
}

std::expected<void, std::string> check_url_scope(const GatePass& pass, std::string_view url) {
  // Deny is tested first and wins. With an empty allow list every URL is refused.
  if (scope_url_matches(pass.deny, url) || !scope_url_matches(pass.allow, url)) {
    return std::unexpected(fmt::format("url not allowed on the configured scope: {}", url));
  }
  return {};
}

}  // namespace app
