/*
 * Exercises the bundle functions against real files in a temporary folder, made anew for each test
 * or case that touches the disk. The tests cover picking the version, placing the marker, refusing
 * request paths and choosing a content type.
 */
#include "hub/core/web_bundle.hpp"

#include <gtest/gtest.h>

#include "hub/core/text.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace {

using testing_support::TempDir;
using testing_support::write_file;

// Each case writes web/current and, if wanted, an index page, then checks that the version found,
// or its absence, matches. The three names with path characters and the blank one must give no
// app, as must a good name without an index page.
TEST(WebBundle, InstalledVersionFromCurrentFile) {
  struct Case {
    std::string_view current;
    bool has_index;
    std::optional<std::string_view> version;
  } cases[] = {
      {"1.4.2\n", true, "1.4.2"},     {"  1.4.2  ", true, "1.4.2"}, {"   ", true, std::nullopt},
      {"../x", true, std::nullopt},   {"a\\b", true, std::nullopt}, {"C:x", true, std::nullopt},
      {"1.4.2", false, std::nullopt},
  };
  for (const auto& c : cases) {
    TempDir base;
    write_file(base / "web/current", c.current);
    const std::string folder = std::string(trim_unicode(c.current));
    // Writes the page only for names the code accepts: "../x" would otherwise put a file outside
    // the web folder, and a blank name would put it in web itself.
    if (c.has_index && is_plain_version_name(folder) && !folder.empty()) {
      write_file(base / "web" / folder / "index.html", "<html><head></head></html>");
    }
    const auto app = installed_web_bundle(base.path());
    // ASSERT stops the test on a mismatch, so c.version is known to hold a value inside the block
    // below.
    ASSERT_EQ(app.has_value(), c.version.has_value()) << c.current;
    if (app) {
      EXPECT_EQ(app->version, *c.version);
      EXPECT_EQ(app->folder, base / "web" / std::string(*c.version));
      EXPECT_EQ(app->index_html, "<html><head><script>window.__SW_HUB_SERVED__=true</script></head></html>");
    }
  }
}

TEST(WebBundle, NoCurrentFileMeansNotInstalled) {
  TempDir base;
  EXPECT_FALSE(installed_web_bundle(base.path()));
}

// The cases cover a normal head, an upper-case end tag that is not recognised, a page that already
// holds the name and so stays as it is, and an empty page.
TEST(WebBundle, MarkerGoesBeforeHeadEndOrInFront) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"<head><title>x</title></head><body></body>",
       "<head><title>x</title><script>window.__SW_HUB_SERVED__=true</script></head><body></body>"},
      {"<head></HEAD>", "<script>window.__SW_HUB_SERVED__=true</script><head></HEAD>"},
      {"<script>__SW_HUB_SERVED__</script></head>", "<script>__SW_HUB_SERVED__</script></head>"},
      {"", "<script>window.__SW_HUB_SERVED__=true</script>"},
  };
  for (const auto& c : cases) EXPECT_EQ(inject_served_marker(c.in), c.out);
  // Counted by hand: 8 for the opening tag, 7 for "window.", 17 for the name, 5 for "=true" and 9
  // for the closing tag make 46.
  EXPECT_EQ(served_marker.size(), 46u);
  EXPECT_EQ(served_marker_name.size(), 17u);
}

TEST(WebBundle, RequestPathsStayInsideTheVersionFolder) {
  TempDir base;
  const auto folder = base / "web/1.0";
  write_file(folder / "index.html", "x");
  write_file(folder / "assets/app.js", "x");
  // A real file with this literal name shows below that the path is matched undecoded; decoding
  // would turn it into "..", which is refused.
  write_file(folder / "%2e%2e", "x");
  write_file(base / "Saltwhistler/hub.json", "{\"token\":\"secret\"}");
  // Both links lead to a file that exists outside the version folder, so their refusal comes from
  // the link check and not from a missing target.
  std::filesystem::create_symlink(base / "Saltwhistler/hub.json", folder / "config.json");
  std::filesystem::create_directory_symlink(base / "Saltwhistler", folder / "linked");

  // The refusals have different causes: nothing left after the leading slashes, empty or dotted
  // segments, "\" or ":" in a segment, a folder as the last step, a missing file, and a link as
  // the last or an earlier step.
  const std::string_view refused[] = {
      "",        "/",           "//",           "/a//b",           "/a/",
      "/.env",   "/assets/.x",  "/../hub.json", "/a\\b",           "/C:/Windows/win.ini",
      "/assets", "/missing.js", "/config.json", "/linked/hub.json"};
  for (auto path : refused) EXPECT_FALSE(resolve_web_path(folder, path)) << path;

  EXPECT_EQ(resolve_web_path(folder, "/assets/app.js"), folder / "assets/app.js");
  // Leading slashes are all dropped, while a doubled slash further in is refused.
  EXPECT_EQ(resolve_web_path(folder, "///index.html"), folder / "index.html");
  EXPECT_EQ(resolve_web_path(folder, "/%2e%2e"), folder / "%2e%2e");  // not percent-decoded
}

// Shows that case is ignored, that the last extension decides, and that unknown, absent or
// dot-first extensions fall back to plain bytes.
TEST(WebBundle, ContentTypeByExtension) {
  struct Case {
    std::string_view file, type;
  } cases[] = {
      {"APP.JS", "text/javascript; charset=utf-8"},
      {"a/b/x.mjs", "text/javascript; charset=utf-8"},
      {"site.webmanifest", "application/manifest+json"},
      {"app.js.map", "application/json; charset=utf-8"},
      {"index.html", "text/html; charset=utf-8"},
      {"page.htm", "application/octet-stream"},
      {"README", "application/octet-stream"},
      {"archive.tar.gz", "application/octet-stream"},
      {".png", "application/octet-stream"},
      {"logo.PNG", "image/png"},
      {"f.woff2", "font/woff2"},
  };
  for (const auto& c : cases) EXPECT_EQ(mime_type_for(std::string(c.file)), c.type) << c.file;
}

}  // namespace
}  // namespace hub
