/*
 * Checks how requests to the app's origin become responses, and the asset table and decompression
 * beneath them. The path, policy and log tests send requests through a helper to one shared
 * fixture under a fixed policy; its entries cover direct hits, both fallbacks and a stream that
 * does not decode. The other tests use the tables directly or build their own tables and
 * compressed streams.
 */
#include "app/config/asset_protocol.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "app/base/app_log.hpp"
#include "testing/asset_fixture.hpp"

namespace app {
namespace {

using testing_support::AssetFixture;

// The lengths are given because the second piece starts with a NUL, which would otherwise end the
// text at once. The bytes open like a JPEG, while the table names the file .png.
const std::string jpeg_named_png = std::string("\xFF\xD8\xFF\xE0", 4) + std::string("\0\x10JFIF", 6);
const std::string svg = "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>";

// Built on first use and then shared, so the tests must leave it unchanged. The second list holds
// raw stored bytes that are no valid Brotli stream.
const AssetFixture& fixture() {
  static const AssetFixture f(
      {
          {"/index.html", "<!doctype html><style nonce=\"__OVIK_STYLE_NONCE__\"></style>ENTRY"},
          {"/assets/index-Ws4sZ-JV.js", "console.log('main')"},
          {"/assets/index-Ab12Cd34.css", "body{}"},
          {"/flood_warning.png", jpeg_named_png},
          {"/manifest.webmanifest", "{\"name\":\"marrow-fen\"}"},
          {"/favicon.svg", svg},
          {"/about.html", "<p>ABOUT"},
          {"/docs/index.html", "<p>DOCS"},
          {"/sw.js", "self.x=1"},
      },
      {{"/broken.js", {0x1b, 0x7f, 0xff, 0x00, 0x13}}});
  return f;
}

std::string body(const AssetResponse& r) {
  return std::string(r.body.begin(), r.body.end());
}

AssetResponse serve(std::string_view request) {
  static const std::string policy = "default-src 'self'; script-src 'self'; style-src 'self'";
  return resolve_asset(fixture().provider(), policy, {}, request);
}

TEST(ResolveAsset, PathRules) {
  struct Case {
    std::string_view request;
    std::string_view served;  // a marker of the body that must be served
    std::string_view type;
    bool policy;
  };
  // "%2D" decodes to "-" and "%2f" to "/" before the lookup, so those requests reach the script
  // directly.
  const Case cases[] = {
      {"", "ENTRY", "text/html", true},
      {"/", "ENTRY", "text/html", true},
      {"/index.html", "ENTRY", "text/html", true},
      {"/assets/index-Ws4sZ-JV.js?v=1", "main", "text/javascript", false},
      {"/assets/index-Ws4sZ-JV.js#x", "main", "text/javascript", false},
      {"/assets/index-Ws4sZ-JV.js?v=1#x", "main", "text/javascript", false},
      {"/assets/index%2DWs4sZ%2DJV.js", "main", "text/javascript", false},
      {"/assets/index-Ab12Cd34.css", "body{}", "text/css", false},
      {"/Index.html", "ENTRY", "text/html", true},  // case matters: the other case falls back
      {"/settings", "ENTRY", "text/html", true},    // a route of the front end
      {"/boats/", "ENTRY", "text/html", true},
      {"/about", "ABOUT", "text/html", true},  // the .html fallback
      {"/docs", "DOCS", "text/html", true},    // the index fallback
      {"/docs/", "DOCS", "text/html", true},
      {"/flood_warning.png", "JFIF", "image/jpeg", false},  // typed by its content
      {"/manifest.webmanifest", "marrow-fen", "text/html", false},
      {"/favicon.svg", "<svg", "image/svg+xml", false},  // typed by its name, never sniffed
      {"/broken.js", "ENTRY", "text/html", true},        // a stream that does not decode is missing
      // Traversal finds nothing outside the table: every attempt is a miss that ends at the entry page.
      {"/../index.html", "ENTRY", "text/html", true},
      {"/%2e%2e/%2e%2e/etc/passwd", "ENTRY", "text/html", true},
      {"/assets/../sw.js", "ENTRY", "text/html", true},
      {"//sw.js", "ENTRY", "text/html", true},
      {"/assets%2findex-Ws4sZ-JV.js", "main", "text/javascript", false},
      {"/%ff%fe", "ENTRY", "text/html", true},
  };
  for (const auto& c : cases) {
    auto r = serve(c.request);
    EXPECT_EQ(r.status, 200) << c.request;
    EXPECT_NE(body(r).find(c.served), std::string::npos) << c.request << ": " << body(r);
    EXPECT_EQ(r.content_type, c.type) << c.request;
    // The policy follows the served key, not the type: the manifest is typed text/html yet gets
    // none, because its key does not end in ".html".
    EXPECT_EQ(r.content_policy.has_value(), c.policy) << c.request;
    EXPECT_EQ(r.allow_origin, "app://localhost") << c.request;
  }
}

TEST(ResolveAsset, ThePageIsCompletedWithTheScriptHashesAndAFreshStyleNonce) {
  auto r = serve("/");
  ASSERT_TRUE(r.content_policy);
  std::smatch m;
  // The nonce differs per answer, so the pattern captures its digits and the body must repeat them
  // where the placeholder stood.
  ASSERT_TRUE(std::regex_search(*r.content_policy, m, std::regex("style-src 'self' 'nonce-([0-9]+)'")))
      << *r.content_policy;
  EXPECT_NE(body(r).find("nonce=\"" + m[1].str() + "\""), std::string::npos);
  EXPECT_NE(r.content_policy->find("script-src 'self' " + testing_support::sha256_source("console.log('main')") + " " +
                                   testing_support::sha256_source("self.x=1")),
            std::string::npos)
      << *r.content_policy;
  EXPECT_NE(body(serve("/")), body(r));  // every answer has its own nonce
}

// "/boats/" misses three keys and logs three lines; "/about" is found at the second key and logs
// one.
TEST(ResolveAsset, LogsEachFallbackAtDebugLevel) {
  std::vector<std::string> lines;
  auto previous = set_log_sink([&](LogLevel level, std::string_view line) {
    if (level == LogLevel::debug) lines.emplace_back(line);
  });
  serve("/boats/");
  serve("/about");
  // The sink refers to the local vector, so the earlier sink is put back before the test ends.
  set_log_sink(previous);
  EXPECT_EQ(lines, (std::vector<std::string>{"Asset `boats` not found; fallback to boats.html",
                                             "Asset `boats` not found; fallback to boats/index.html",
                                             "Asset `boats` not found; fallback to index.html",
                                             "Asset `about` not found; fallback to about.html"}));
}

// Without the entry page the last fallback fails too, but a direct hit is still served with 200.
TEST(ResolveAsset, ATableWithoutTheEntryPageAnswers500) {
  AssetFixture no_entry({{"/a.js", "1"}});
  auto r = resolve_asset(no_entry.provider(), "default-src 'self'", {}, "/missing");
  EXPECT_EQ(r.status, 500);
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(resolve_asset(no_entry.provider(), "default-src 'self'", {}, "/a.js").status, 200);
}

TEST(AssetProvider, GetDecompressesAndPageHashesAddThePagesOwn) {
  auto provider = fixture().provider();
  auto js = provider.get("/sw.js");
  ASSERT_TRUE(js);
  EXPECT_EQ(std::string(js->begin(), js->end()), "self.x=1");
  EXPECT_FALSE(provider.get("/nope"));
  EXPECT_FALSE(provider.get("/broken.js"));
  // Three names end in .js, but the one that does not decode has no hash, so two remain. The list
  // still counts it: nine good entries and one bad make ten.
  EXPECT_EQ(provider.page_hashes("/index.html").size(), 2u);
  EXPECT_EQ(provider.list().size(), 10u);

  const CspHash own[] = {{HashKind::style, "'sha256-own'"}};
  const PageHashes pages[] = {{"/index.html", own}};
  // Reuses the fixture's files and script hashes and adds one hash for the entry page alone: that
  // page gets 2 + 1 = 3 with its own last, the other stays at 2.
  AssetProvider with_own({provider.tables().files, provider.tables().script_hashes, pages});
  auto hashes = with_own.page_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 3u);
  EXPECT_EQ(hashes.back(), own[0]);
  EXPECT_EQ(with_own.page_hashes("/about.html").size(), 2u);
}

TEST(BrotliDecode, RefusesTruncatedAndTrailingBytes) {
  auto stream = testing_support::brotli_compress(std::string(5000, 'x'));
  EXPECT_EQ(brotli_decode(stream, 10)->size(), 5000u);  // a small hint only costs growth
  // One byte short, the stream never reaches its end; one byte over leaves input after it. Both
  // fail, even with an exact size hint.
  EXPECT_FALSE(brotli_decode(std::span(stream).first(stream.size() - 1), 5000));
  auto trailing = stream;
  trailing.push_back(0);
  EXPECT_FALSE(brotli_decode(trailing, 5000));
}

}  // namespace
}  // namespace app
