// The table built into the program from the front end's production build.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <string>

#include "app/config/app_config.hpp"
#include "app/config/asset_protocol.hpp"
#include "testing/asset_fixture.hpp"

namespace app {
namespace {

// The cast to unsigned char is required: tolower has undefined behaviour for negative values,
// which a signed char gives for bytes above 127.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Hashes carry no path, so position is what ties them to their scripts. The test rebuilds the
// expected order from the file list, then recomputes each hash from the decoded content.
TEST(EmbeddedAssets, EveryScriptHasItsHashInCaseInsensitivePathOrder) {
  AssetProvider assets(embedded_app_assets());
  std::vector<std::string_view> scripts;
  for (const auto& f : assets.list()) {
    if (f.path.ends_with(".js") || f.path.ends_with(".mjs")) scripts.push_back(f.path);
  }
  ASSERT_FALSE(scripts.empty());
  // Lower-casing changes the order: "/B.js" sorts before "/a.js" by bytes but after it here. The
  // stable sort leaves paths that differ just in case in listing order.
  std::stable_sort(scripts.begin(), scripts.end(), [](auto a, auto b) { return lower(a) < lower(b); });
  const auto hashes = assets.tables().script_hashes;
  // Must hold before the loop, which indexes both lists with the same counter.
  ASSERT_EQ(hashes.size(), scripts.size());
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    auto content = assets.get(scripts[i]);
    ASSERT_TRUE(content) << scripts[i];
    EXPECT_EQ(hashes[i].kind, HashKind::script);
    // 53 characters: 8 for the opening quote and "sha256-", 44 for the base64 form of 32 bytes,
    // and 1 for the closing quote.
    EXPECT_EQ(hashes[i].source.size(), 53u);
    EXPECT_EQ(hashes[i].source, testing_support::sha256_source(std::string(content->begin(), content->end())))
        << scripts[i];
  }
}

TEST(EmbeddedAssets, TheTableIsSortedAndEveryFileDecodes) {
  AssetProvider assets(embedded_app_assets());
  auto files = assets.list();
  // Byte order, unlike the case-insensitive order of the script hashes.
  EXPECT_TRUE(std::is_sorted(files.begin(), files.end(), [](auto& a, auto& b) { return a.path < b.path; }));
  for (const auto& f : files) {
    EXPECT_TRUE(f.path.starts_with("/")) << f.path;
    auto content = assets.get(f.path);
    ASSERT_TRUE(content) << f.path;
    // The recorded size has to equal the length of the content that get returns.
    EXPECT_EQ(content->size(), f.size) << f.path;
  }
  // One page_hashes entry is expected for each .html file, and the loop below requires every one
  // of them to be empty.
  ASSERT_EQ(assets.tables().page_hashes.size(),
            static_cast<std::size_t>(
                std::count_if(files.begin(), files.end(), [](auto& f) { return f.path.ends_with(".html"); })));
  for (const auto& page : assets.tables().page_hashes) EXPECT_TRUE(page.hashes.empty()) << page.path;
}

TEST(EmbeddedAssets, TheEntryPageIsServedWithEveryScriptHashAndAStyleNonce) {
  auto context = build_app_context(AssetProvider(embedded_app_assets()));
  const auto& security = context.configuration.security;
  // The empty path, the root and "/settings" must all yield the entry page.
  for (auto request : {"", "/", "/settings"}) {
    auto r = resolve_asset(context.assets, security.csp, security.modification, request);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.content_type, "text/html");
    ASSERT_TRUE(r.content_policy);
    std::string expected_scripts = "script-src 'self'";
    for (const auto& h : context.assets.tables().script_hashes) expected_scripts += " " + std::string(h.source);
    // The semicolon after the last hash proves that script-src ends there, with no further hash or
    // nonce behind it.
    EXPECT_NE(r.content_policy->find(expected_scripts + ";"), std::string::npos) << *r.content_policy;
    std::string page(r.body.begin(), r.body.end());
    EXPECT_EQ(page.find("__OVIK_STYLE_NONCE__"), std::string::npos);
    std::smatch m;
    // Captures the first nonce in the policy, which has to turn up in a nonce attribute of the
    // page.
    ASSERT_TRUE(std::regex_search(*r.content_policy, m, std::regex("'nonce-([0-9]+)'")));
    EXPECT_NE(page.find("nonce=\"" + m[1].str() + "\""), std::string::npos);
  }
}

TEST(EmbeddedAssets, ScriptsAreServedAsJavascriptWithoutAPolicy) {
  auto context = build_app_context(AssetProvider(embedded_app_assets()));
  const auto& security = context.configuration.security;
  for (const auto& f : context.assets.list()) {
    if (!f.path.ends_with(".js")) continue;
    // The query string must affect neither the lookup nor the type, though the requested path no
    // longer ends in ".js".
    auto r = resolve_asset(context.assets, security.csp, security.modification, std::string(f.path) + "?v=1");
    EXPECT_EQ(r.content_type, "text/javascript") << f.path;
    EXPECT_FALSE(r.content_policy) << f.path;
  }
}

}  // namespace
}  // namespace app
