/*
 * Checks the values the program is built with: the assembled context, the updater's key text,
 * version parsing and order, the window icon and the recognition of the app's own URLs. The
 * context tests wrap a one-page asset fixture, build a context from its provider and compare its
 * fields with literals or with the functions that supply them. The remaining tests call their
 * functions directly and share no state.
 */
#include "app/config/app_config.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "app/config/app_origin.hpp"
#include "testing/asset_fixture.hpp"
#include "testing/build_paths.hpp"

namespace app {
namespace {

// Callers pass well-formed base64. The decoder reports three bytes for every four characters, so
// padding comes off afterwards.
std::string unbase64(const std::string& text) {
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(static_cast<std::size_t>(n) - (text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0));
  return out;
}

// The expected values are literals, so a change to the identity, the version or a window default
// needs a matching change here.
TEST(AppContext, HoldsTheBuiltInIdentity) {
  testing_support::AssetFixture assets({{"/index.html", "x"}});
  auto context = build_app_context(assets.provider());
  const auto& config = context.configuration;
  EXPECT_EQ(config.product_name, "Saltwhistler");
  EXPECT_EQ(config.version, "1.0.119");
  EXPECT_EQ(config.identifier, "com.vr2mill.saltwhistler");
  EXPECT_EQ(config.identifier.size(), 24u);
  EXPECT_EQ(std::count(config.identifier.begin(), config.identifier.end(), '.'), 2);
  EXPECT_TRUE(std::none_of(config.identifier.begin(), config.identifier.end(), [](char c) { return std::isupper(c); }));
  EXPECT_FALSE(config.main_binary_name);
  EXPECT_FALSE(config.tray_icon);
  EXPECT_FALSE(context.tray_icon);

  ASSERT_EQ(config.windows.size(), 1u);
  const auto& w = config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Saltwhistler");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(std::pair(w.width, w.height), std::pair(800, 600));
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.decorations && w.visible && w.focus);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.centered || w.always_on_top || w.skip_taskbar || w.transparent);
  EXPECT_FALSE(w.zoom_hotkeys);
  EXPECT_FALSE(w.incognito);
  EXPECT_TRUE(w.drag_drop && w.javascript && w.autofill);

  EXPECT_EQ(config.build.dev_url, (DevServer{"http", "127.0.0.1", 5173, "/"}));
  EXPECT_EQ(config.build.frontend_dist, "../dist");
  EXPECT_EQ(config.bundle.icons.front(), "icons/32x32.png");
  EXPECT_EQ(config.bundle.icons.size(), 5u);
  EXPECT_FALSE(config.bundle.webview_runtime_folder);

  EXPECT_EQ(context.package.name, "Saltwhistler");
  EXPECT_EQ(context.package.version, (SemVer{1, 0, 119, "", ""}));
  EXPECT_EQ(context.package.crate_name, "app");
  EXPECT_EQ(context.assets.list().size(), 1u);
}

// The policy is compared with a fresh call of its generator, not a copy of its text; the other
// members must still have their defaults.
TEST(AppContext, TheSecuritySwitchesAreOffAndThePolicyIsTheBuilt) {
  testing_support::AssetFixture assets({{"/index.html", "x"}});
  const auto security = build_app_context(assets.provider()).configuration.security;
  EXPECT_EQ(security.csp, content_policy_text(product_endpoints()));
  EXPECT_FALSE(security.dev_csp);
  EXPECT_TRUE(security.modification.allow);
  EXPECT_TRUE(security.modification.keep.empty());
  EXPECT_FALSE(security.freeze_prototype || security.isolation || security.global_bridge_object);
  EXPECT_TRUE(security.headers.empty());
  EXPECT_TRUE(security.asset_protocol_scope.empty());
}

TEST(AppContext, HasOneAddonSettingTheUpdatersWithItsMembersInOrder) {
  testing_support::AssetFixture assets({{"/index.html", "x"}});
  const auto addons = build_app_context(assets.provider()).configuration.addons;
  ASSERT_EQ(addons.size(), 1u);
  const auto& updater = addons.at("updater");
  std::vector<std::string> members;
  // Iteration follows the stored order, so comparing the whole vector catches a reordered member
  // as well as a missing one.
  for (const auto& [key, value] : updater.items()) members.push_back(key);
  EXPECT_EQ(members, (std::vector<std::string>{"active", "endpoints", "pubkey"}));
  EXPECT_EQ(updater["active"], true);
  ASSERT_EQ(updater["endpoints"].size(), 1u);
  const auto endpoint = updater["endpoints"][0].get<std::string>();
  EXPECT_EQ(endpoint, product_endpoints().release_description);
  EXPECT_TRUE(endpoint.starts_with(product_endpoints().update + "/"));
  EXPECT_TRUE(endpoint.ends_with("/stable/latest.json"));
}

// The context has no equality of its own, so its parts are compared one by one, without the
// permission table and the assets.
TEST(AppContext, BuildingTwiceGivesEqualValues) {
  testing_support::AssetFixture assets({{"/index.html", "x"}});
  auto a = build_app_context(assets.provider());
  auto b = build_app_context(assets.provider());
  EXPECT_EQ(a.configuration, b.configuration);
  EXPECT_EQ(a.package, b.package);
  EXPECT_EQ(a.window_icon, b.window_icon);
}

// Line one of the file is the comment, line two the key. Each encoded line is 56 characters and a
// newline, so the text is 57 + 57 = 114 bytes, and 114 / 3 * 4 = 152 characters with no padding.
TEST(UpdaterPubkey, IsTheKeyFilesTwoLinesInBase64) {
  std::ifstream in(testing_support::source_path("testing/update_keys/updater.pub"));
  std::string comment, line;
  std::getline(in, comment);
  std::getline(in, line);
  auto text = updater_pubkey_text(line);
  EXPECT_EQ(text.size(), 152u);
  auto decoded = unbase64(text);
  ASSERT_EQ(decoded.size(), 114u);
  auto first_end = decoded.find('\n');
  ASSERT_EQ(first_end, 56u);
  // The key id is the one minisign's own comment names.
  EXPECT_EQ(decoded.substr(0, first_end),
            "untrusted comment: minisign public key: " + comment.substr(comment.size() - 16));
  EXPECT_EQ(decoded.substr(57), line + "\n");
  auto key = unbase64(line);
  ASSERT_EQ(key.size(), 42u);
  EXPECT_EQ(key.substr(0, 2), "Ed");

  // An empty key line yields empty text without a throw, while the last input is valid base64 but
  // decodes to 9 bytes instead of 42.
  EXPECT_EQ(updater_pubkey_text(""), "");
  EXPECT_THROW(updater_pubkey_text("bm90IGEga2V5"), std::runtime_error);
}

TEST(SemVer, ParsesAndOrders) {
  EXPECT_EQ(parse_semver("1.0.119"), (SemVer{1, 0, 119, "", ""}));
  EXPECT_EQ(parse_semver("2.1.0-rc.1+build.5"), (SemVer{2, 1, 0, "rc.1", "build.5"}));
  // In turn: a missing part, a fourth part, a leading zero, a letter for a number, nothing at all,
  // an empty pre-release, a leading zero in a numeric pre-release part, and an empty middle part.
  for (auto bad : {"1.0", "1.0.119.0", "01.0.1", "1.0.x", "", "1.0.1-", "1.0.1-01", "1..1"}) {
    EXPECT_FALSE(parse_semver(bad)) << bad;
  }
  auto v = [](const char* s) { return *parse_semver(s); };
  // Parts compare as numbers: 119 is above 12, though as text "119" sorts before "12".
  EXPECT_GT(compare_semver(v("1.0.119"), v("1.0.12")), 0);
  EXPECT_LT(compare_semver(v("1.0.0-alpha"), v("1.0.0")), 0);
  // Numeric pre-release parts rank below those with letters and compare by value (2 before 10); a
  // shorter list ranks below a longer one that begins with it.
  EXPECT_LT(compare_semver(v("1.0.0-alpha.1"), v("1.0.0-alpha.beta")), 0);
  EXPECT_LT(compare_semver(v("1.0.0-2"), v("1.0.0-10")), 0);
  EXPECT_LT(compare_semver(v("1.0.0-alpha"), v("1.0.0-alpha.1")), 0);
  EXPECT_EQ(compare_semver(v("1.0.0+a"), v("1.0.0+b")), 0);
}

TEST(WindowIcon, IsSixteenOpaquePixelsSquare) {
  EXPECT_EQ(DEFAULT_WINDOW_ICON.width, 16);
  EXPECT_EQ(DEFAULT_WINDOW_ICON.height, 16);
  ASSERT_EQ(DEFAULT_WINDOW_ICON.rgba.size(), 1024u);
  // Four bytes a pixel make 16 * 16 * 4 = 1024; alpha is the fourth byte, at 3, 7 and so on.
  for (std::size_t i = 3; i < 1024; i += 4) ASSERT_EQ(DEFAULT_WINDOW_ICON.rgba[i], 255);
  // The corner is the theme's background colour.
  EXPECT_EQ(std::vector<int>(DEFAULT_WINDOW_ICON.rgba.begin(), DEFAULT_WINDOW_ICON.rgba.begin() + 3),
            (std::vector<int>{244, 247, 245}));
}

TEST(AppOrigin, TellsTheAppsOwnUrlsFromLookalikes) {
  for (auto url : {"app://localhost", "app://localhost/", "app://localhost/index.html", "app://localhost?x",
                   "app://localhost#y"}) {
    EXPECT_TRUE(is_app_url(url)) << url;
  }
  // The first two share the origin's full text and fail on the next character, "." or ":"; the
  // rest fail on the prefix itself.
  for (auto url : {"app://localhost.evil/", "app://localhost:8080/", "https://localhost/", "app://other/",
                   "about:blank", "file:///etc/passwd", ""}) {
    EXPECT_FALSE(is_app_url(url)) << url;
  }
}

}  // namespace
}  // namespace app
