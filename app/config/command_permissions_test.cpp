/*
 * Checks the permission data from the manifests up to the final URL decision. The first tests pin
 * the manifests' counts and how a default group resolves, the next pins the table built from them,
 * and the last two send calls through check_command and URLs through check_url_scope. The table
 * tests share one table built on first use. The exact figures mean that a change to the manifests
 * or to the grant list has to be matched here.
 */
#include "app/config/command_permissions.hpp"

#include <gtest/gtest.h>

#include <set>

namespace app {
namespace {

// The static table lives until the program ends, so the grant pointers in each GatePass taken from
// it stay valid.
const CommandPermissionTable& table() {
  static const CommandPermissionTable built = build_command_permissions();
  return built;
}

TEST(AddonManifests, OfferTwoPermissionsPerCommandAndTheirDefaultGroups) {
  const auto manifests = addon_manifests();
  std::size_t commands = 0, permissions = 0, defaults = 0;
  for (const auto& [name, m] : manifests) {
    commands += m.commands.size();
    permissions += m.permissions.size();
    defaults += m.default_group ? 1 : 0;
    EXPECT_TRUE(m.groups.empty()) << name;
    EXPECT_FALSE(m.scope_schema) << name;
    for (const auto& [id, p] : m.permissions) {
      EXPECT_EQ(id, p.identifier);
      // Each permission names exactly one command, on either its allow or its deny side. That is
      // why the totals below are 206 commands and 412 permissions, twice as many.
      EXPECT_EQ(p.allow_commands.size() + p.deny_commands.size(), 1u) << id;
      EXPECT_FALSE(p.scope_allow || p.scope_deny || p.platforms || p.version) << id;
    }
  }
  EXPECT_EQ(manifests.size(), 18u);
  EXPECT_EQ(commands, 206u);
  EXPECT_EQ(permissions, 412u);
  // 17 of the 18 manifests have a default group; the one without is oauth. Its "oauth:default"
  // therefore does not resolve, and the grant list names its permissions one by one.
  EXPECT_EQ(defaults, 17u);
  EXPECT_FALSE(manifests.at("oauth").default_group);
  EXPECT_FALSE(resolve_permission(manifests, "oauth:default"));
  const auto& menu = manifests.at("core:menu").permissions;
  // The identifier uses hyphens where the command uses underscores, and the deny twin carries the
  // same command on its other side.
  EXPECT_EQ(menu.at("allow-set-as-windows-menu-for-nsapp").allow_commands,
            std::vector<std::string>{"set_as_windows_menu_for_nsapp"});
  EXPECT_EQ(menu.at("deny-set-as-windows-menu-for-nsapp").deny_commands,
            std::vector<std::string>{"set_as_windows_menu_for_nsapp"});
}

TEST(AddonManifests, TheCoreDefaultGroupResolvesToTheNineFamilies) {
  const auto manifests = addon_manifests();
  auto resolved = resolve_permission(manifests, "core:default");
  ASSERT_TRUE(resolved) << resolved.error();
  std::map<std::string, int> per_family;
  for (const auto& r : *resolved) per_family[r.manifest] += static_cast<int>(r.permission->allow_commands.size());
  // The nine family counts below add up to this: 8 + 4 + 5 + 22 + 8 + 1 + 12 + 4 + 28 = 92, one
  // allowed command per permission.
  EXPECT_EQ(resolved->size(), 92u);
  const std::map<std::string, int> families{{"core:app", 8},   {"core:event", 4},   {"core:image", 5},
                                            {"core:menu", 22}, {"core:path", 8},    {"core:resources", 1},
                                            {"core:tray", 12}, {"core:webview", 4}, {"core:window", 28}};
  EXPECT_EQ(per_family, families);
  // An unknown permission of a known manifest and an unknown manifest must both fail to resolve.
  EXPECT_FALSE(resolve_permission(manifests, "core:allow-nothing"));
  EXPECT_FALSE(resolve_permission(manifests, "nowhere:default"));
}

TEST(CommandPermissions, TheResolvedTableHasItsFigures) {
  const auto& t = table();
  std::size_t grants = 0;
  std::set<std::string> prefixes;
  for (const auto& [key, list] : t.allowed) {
    grants += list.size();
    prefixes.insert(key.substr(0, key.find('|')));
    for (const auto& g : list) {
      // Asserted, not merely expected, because the next line reads the first element.
      ASSERT_EQ(g.windows.size(), 1u) << key;
      EXPECT_EQ(g.windows[0].glob(), "main") << key;
      EXPECT_TRUE(g.webviews.empty()) << key;
      EXPECT_TRUE(g.origin.local) << key;
      // A scope id must be present on http keys and absent on all others, so both directions are
      // checked at once.
      EXPECT_EQ(g.scope_id.has_value(), key.starts_with("plugin:http|")) << key;
    }
  }
  EXPECT_EQ(t.allowed.size(), 123u);
  // One more grant than there are keys: the notification command checked below is granted by its
  // add-on's default group and again by an entry of its own.
  EXPECT_EQ(grants, 124u);
  // The nine core families plus http, notification, oauth, os, process, shell and updater make 16.
  EXPECT_EQ(prefixes.size(), 16u);
  const auto& doubled = t.allowed.at("plugin:notification|is_permission_granted");
  ASSERT_EQ(doubled.size(), 2u);
  EXPECT_EQ(doubled[0], doubled[1]);
  EXPECT_TRUE(t.denied.empty());
  EXPECT_TRUE(t.global_scopes.empty());
  EXPECT_FALSE(t.has_app_manifest);

  // One scope entry per HTTP command, in the order of the add-on's default group.
  ASSERT_EQ(t.command_scopes.size(), 5u);
  const char* order[] = {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body", "fetch_cancel_body"};
  // Ids start at 1 and the array at 0, hence order[id - 1]; id 1 belongs to fetch and id 5 to
  // fetch_cancel_body.
  for (std::uint64_t id = 1; id <= 5; ++id) {
    const auto& grant = t.allowed.at(std::string("plugin:http|") + order[id - 1]);
    ASSERT_EQ(grant.size(), 1u);
    EXPECT_EQ(grant[0].scope_id, id);
    const std::vector<ScopeValue> https_only{ScopeValue{{"url", "https://*/*"}}};
    EXPECT_EQ(t.command_scopes.at(id).allow, https_only);
    EXPECT_TRUE(t.command_scopes.at(id).deny.empty());
  }
  // A second build must equal the first, scope ids included, since the numbering restarts at 1 in
  // each build.
  EXPECT_EQ(build_command_permissions(), t);
}

TEST(CommandPermissions, TheGateJudgesTheKeyTheWindowAndThePage) {
  const CallOrigin main{"main", "main", "app://localhost/index.html", true};
  const CallOrigin other_window{"second", "second", "app://localhost/index.html", true};
  // Carries the same labels as the main window, so only its page can cause a refusal.
  const CallOrigin remote{"main", "main", "https://example.org/", false};
  struct Case {
    std::string key;
    CallOrigin origin;
    bool passes;
    // Compared only for calls that pass; the doubled notification command is the case that sets it
    // to 2.
    std::size_t grants = 1;
  };
  // The cases cover granted commands, known and unknown commands without a grant, keys that differ
  // only in letter case, a window with another label, and a remote page.
  const Case cases[] = {
      {"plugin:window|title", main, true},
      {"plugin:window|set_title", main, false},
      {"plugin:os|arch", main, true},
      {"plugin:os|hostname", main, false},
      {"plugin:os|platform", main, false},
      {"plugin:notification|is_permission_granted", main, true, 2},
      {"plugin:event|listen", main, true},
      {"plugin:http|fetch", main, true},
      {"plugin:oauth|start", main, true},
      {"plugin:updater|download_and_install", main, true},
      {"plugin:shell|open", main, true},
      {"plugin:shell|execute", main, false},
      {"plugin:log|log", main, false},
      {"plugin:nowhere|at_all", main, false},
      {"plugin:Window|title", main, false},
      {"plugin:window|Title", main, false},
      {"plugin:event|listen", other_window, false},
      {"plugin:os|arch", other_window, false},
      {"plugin:event|listen", remote, false},
      {"plugin:shell|open", remote, false},
  };
  for (const auto& c : cases) {
    auto verdict = check_command(table(), c.key, c.origin);
    ASSERT_EQ(verdict.has_value(), c.passes) << c.key << " from " << c.origin.window << " " << c.origin.page;
    if (verdict) {
      EXPECT_EQ(verdict->grants.size(), c.grants) << c.key;
    } else {
      EXPECT_EQ(verdict.error(), "Command " + c.key + " not allowed by ACL");
    }
  }
}

TEST(CommandPermissions, TheHttpScopeAdmitsHttpsToAnyHostOnly) {
  auto pass = check_command(table(), "plugin:http|fetch", {"main", "main", "app://localhost/", true});
  ASSERT_TRUE(pass);
  struct Case {
    const char* url;
    bool allowed;
  };
  // Port 18443 passes because the pattern names no port, and the upper-case URL passes because
  // scheme and host are lower-cased first. "https:/nohost" fails for lack of an authority, the
  // http and ftp URLs on their scheme.
  const Case cases[] = {
      {"https://example.org/", true},
      {"https://example.org", true},
      {"https://127.0.0.1:18443/a/b?c=d#e", true},
      {"HTTPS://Example.ORG/x", true},
      {"http://example.org/", false},
      {"http://192.168.1.20/api", false},
      {"ftp://example.org/", false},
      {"file:///etc/passwd", false},
      {"https:/nohost", false},
      {"not a url", false},
  };
  for (const auto& c : cases) {
    auto checked = check_url_scope(*pass, c.url);
    EXPECT_EQ(checked.has_value(), c.allowed) << c.url;
    if (!checked) {
      EXPECT_EQ(checked.error(), std::string("url not allowed on the configured scope: ") + c.url);
    }
  }
  // A deny value wins over an allow value.
  GatePass denied = *pass;
  // "a.evil.example" fits both the new deny value and the allow value and must be refused;
  // "good.example" fits only the allow value.
  denied.deny.push_back(ScopeValue{{"url", "https://*.evil.example/*"}});
  EXPECT_FALSE(check_url_scope(denied, "https://a.evil.example/x"));
  EXPECT_TRUE(check_url_scope(denied, "https://good.example/x"));
  // A port in the pattern must match the URL's port, so 8443 passes and 9443 does not.
  EXPECT_TRUE(url_pattern_matches("https://*:8443/*", "https://h:8443/"));
  EXPECT_FALSE(url_pattern_matches("https://*:8443/*", "https://h:9443/"));
}

}  // namespace
}  // namespace app
