// Installing web app bundles from archives made in memory, hostile ones included: nothing may be
// written outside the staging folder, and a refused bundle leaves no staging folder behind.

#include "hub/cloud/web_bundle_install.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/tar_bundle.hpp"
#include "testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::make_tar;
using testing_support::read_file;
using testing_support::tar_fifo;
using testing_support::tar_file;
using testing_support::tar_folder;
using testing_support::tar_link;
using testing_support::TarEntry;
using testing_support::TempDir;
using Kind = TarEntry::Kind;

// The smallest bundle that installs: one index.html at the root. Its head tag gives the loader a
// place for the served flag, and its 42 bytes enter the size sum of the bomb case.
const TarEntry index_entry = tar_file("index.html", "<html><head></head><body>app</body></html>");

// lstat reads a link's own mode, not its target's. The mask 07777 keeps the set-uid bit as well,
// so a 04777 taken over from an archive would show as more than 0644. A failed lstat is reported
// and gives 0, as the struct starts zeroed.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Every path under `dir`, relative to it, links not followed.
std::vector<std::string> tree(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(fs::relative(e.path(), dir).string());
  // Directory iteration has no fixed order, so the list is sorted to compare with a literal one.
  std::sort(out.begin(), out.end());
  return out;
}

class WebBundleInstall : public ::testing::Test {
 protected:
  // The state base sits one level down, so that an escape to its parent shows in `outside`.
  void SetUp() override { fs::create_directories(base); }
  TempDir root;
  fs::path base = root / "state";
  fs::path outside = root.path();
};

TEST_F(WebBundleInstall, a_bundle_is_committed_switched_to_and_loaded_with_fixed_modes) {
  // Covers an entry for the root itself, a folder with its own entry, a path that starts with
  // "./", and deep/er, which has no entry and must be made for the file in it.
  const std::string archive = make_tar({
      tar_folder("./", 0700),
      index_entry,
      tar_folder("assets", 0777),
      tar_file("./assets/app.js", "console.log(1)", 04777),
      tar_file("deep/er/x.css", "a{}", 0600),
  });
  const auto app = hub::install_web_bundle(base, "2.5.0", archive);
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ(app->version, "2.5.0");
  EXPECT_EQ(app->folder, base / "web" / "2.5.0");
  EXPECT_EQ(app->index_html,
            "<html><head><script>window.__SW_HUB_SERVED__=true</script></head><body>app</body></html>");
  EXPECT_EQ(read_file(base / "web" / "current"), "2.5.0");
  EXPECT_FALSE(fs::exists(base / "web" / "current.tmp"));
  EXPECT_FALSE(fs::exists(base / "web" / "2.5.0.tmp"));
  const fs::path v = base / "web" / "2.5.0";
  EXPECT_EQ(read_file(v / "assets" / "app.js"), "console.log(1)");
  EXPECT_EQ(mode_of(v / "assets" / "app.js"), 0644u);
  EXPECT_EQ(mode_of(v / "deep" / "er" / "x.css"), 0644u);
  EXPECT_EQ(mode_of(v / "assets"), 0755u);
  EXPECT_EQ(mode_of(v / "deep" / "er"), 0755u);
  struct stat st {};
  ASSERT_EQ(::lstat((v / "index.html").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1'700'000'000);  // the archive's time is kept
}

TEST_F(WebBundleInstall, hostile_entries_are_never_written_outside_and_links_are_never_made) {
  fs::create_directories(root / "elsewhere");
  // Of the entries after index.html only lnk/through may be written: the others climb with "..",
  // are absolute, or are links and a FIFO. Skipping them does not fail the install.
  const std::string archive = make_tar({
      index_entry,
      tar_file("../x", "escaped"),
      tar_file("a/../../y", "escaped"),
      tar_file(fs::path(outside / "abs").string(), "escaped"),
      tar_link(Kind::symlink, "lnk", fs::path(outside / "elsewhere").string()),
      tar_file("lnk/through", "inside"),
      tar_link(Kind::hardlink, "hard", "/etc/passwd"),
      tar_fifo("fifo"),
      tar_folder("index.html/.."),
  });
  const auto app = hub::install_web_bundle(base, "2.5.0", archive);
  ASSERT_TRUE(app) << app.error();
  const fs::path v = base / "web" / "2.5.0";
  // The file "through" the skipped link lands in a folder of that name inside the bundle.
  EXPECT_EQ(tree(v), (std::vector<std::string>{"index.html", "lnk", "lnk/through"}));
  EXPECT_FALSE(fs::is_symlink(v / "lnk"));
  // The full listing of the parent shows strays at any depth: an x or y beside the version folder
  // would appear here, and elsewhere must stay empty because the link to it was never made.
  EXPECT_EQ(tree(outside), (std::vector<std::string>{"elsewhere", "state", "state/web", "state/web/2.5.0",
                                                     "state/web/2.5.0/index.html", "state/web/2.5.0/lnk",
                                                     "state/web/2.5.0/lnk/through", "state/web/current"}));
}

TEST_F(WebBundleInstall, refused_bundles_name_the_fault_and_leave_no_staging_folder) {
  // The index counts as an entry too: 1 + 20,000 is one over the cap, 1 + 19,999 is exactly at it.
  // Repeats of the folder "d" count each time, though they make one folder.
  std::vector<TarEntry> many{index_entry};
  for (int i = 0; i < 20'000; ++i) many.push_back(tar_folder("d"));
  std::vector<TarEntry> just_enough{index_entry};
  for (int i = 0; i < 19'999; ++i) just_enough.push_back(tar_folder("d"));
  struct Case {
    std::string name;
    std::string archive;
    std::string error;  // empty: installed
  };
  // The bomb's big.bin has 536,870,912 - 42 + 1 = 536,870,871 bytes, which with the 42 of
  // index.html come to 536,870,913, one over the cap. The archive cut at 200 bytes begins as a
  // real one and ends in the middle.
  const std::vector<Case> cases = {
      {"bomb", make_tar({index_entry, tar_file("big.bin", "", 0644, 536'870'912 - index_entry.content.size() + 1)}),
       "unpack: the bundle unpacks to more than 536870912 bytes"},
      {"too many entries", make_tar(many), "unpack: the bundle holds more than 20000 entries"},
      {"entries at the cap", make_tar(just_enough), ""},
      {"no root index", make_tar({tar_file("dist/index.html", "<html></html>")}),
       "the archive has no index.html at its root — not a web bundle"},
      {"index is a folder", make_tar({tar_folder("index.html")}),
       "the archive has no index.html at its root — not a web bundle"},
      {"not gzip", make_tar({index_entry}, false), "unpack: the bundle is not gzip-compressed"},
      {"not an archive", "this is not a bundle", "unpack: "},
      {"cut short", make_tar({index_entry, tar_file("x", std::string(100'000, 'x'))}).substr(0, 200), "unpack: "},
  };
  for (const auto& c : cases) {
    TempDir fresh;
    const auto got = hub::install_web_bundle(fresh.path(), "2.5.0", c.archive);
    if (c.error.empty()) {
      EXPECT_TRUE(got) << c.name << ": " << got.error();
      continue;
    }
    ASSERT_FALSE(got) << c.name;
    EXPECT_TRUE(got.error().starts_with(c.error)) << c.name << ": " << got.error();
    // The web folder itself stays, but no staging folder, version folder or marker.
    EXPECT_EQ(tree(fresh.path()), std::vector<std::string>{"web"}) << c.name;
  }
}

TEST_F(WebBundleInstall, an_earlier_staging_folder_and_version_folder_are_replaced) {
  // Leftovers from before: without a clean start "old" or "stale" would end up in the new version.
  // 2.4.0 is another version and must be kept.
  fs::create_directories(base / "web" / "2.5.0.tmp" / "old");
  fs::create_directories(base / "web" / "2.5.0" / "stale");
  fs::create_directories(base / "web" / "2.4.0");
  const auto app = hub::install_web_bundle(base, "2.5.0", make_tar({index_entry}));
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ(tree(base / "web"), (std::vector<std::string>{"2.4.0", "2.5.0", "2.5.0/index.html", "current"}));
}

TEST_F(WebBundleInstall, a_version_that_is_no_plain_folder_name_is_refused) {
  for (const std::string v : {"", "../2.5.0", "a/b", "..", "1..2"}) {
    const auto got = hub::install_web_bundle(base, v, make_tar({index_entry}));
    ASSERT_FALSE(got) << v;
    EXPECT_EQ(got.error(), "refusing bundle version \"" + v + "\"");
  }
  // The version is checked before anything is created, so not even web/ exists.
  EXPECT_TRUE(fs::is_empty(base));
}

TEST_F(WebBundleInstall, the_marker_is_written_through_its_temporary_file) {
  fs::create_directories(base / "web");
  // A dangling link waits where the temporary file goes. Opening it for writing in the usual way
  // would create victim outside the web folder, so the marker must replace the link and not follow
  // it.
  fs::create_symlink(outside / "victim", base / "web" / "current.tmp");
  ASSERT_TRUE(hub::write_bundle_marker(base, "2.6.1"));
  EXPECT_EQ(read_file(base / "web" / "current"), "2.6.1");
  EXPECT_FALSE(fs::exists(outside / "victim"));
  EXPECT_FALSE(fs::exists(base / "web" / "current.tmp"));
  // The marker writer makes no folders: without web/ it fails and passes on the system's reason.
  const auto missing = hub::write_bundle_marker(root / "nowhere", "2.6.1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "write marker: No such file or directory");
}

}  // namespace
