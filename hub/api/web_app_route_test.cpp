/*
 * Checks the replies of the web-app fallback as plain values, without a server. The fixture lays
 * out an installed app in a temporary folder and loads its record, which the tests then hand to
 * web_app_reply or whose folder they pass to read_web_file. Links, a FIFO and an unreadable file
 * are added by the tests that need them. One helper forks a child that gives up its capabilities,
 * because file modes do not stop root. The last two tests need no installed app.
 */
#include "hub/api/web_app_route.hpp"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "hub/api/console_page.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace {

using testing_support::TempDir;
using testing_support::write_file;

// A state base with web app 2.0.1 installed and a hub.json beside it that must never be served.
class InstalledApp : public ::testing::Test {
 protected:
  // The version in web/current has to match the folder name that folder() returns, as the record
  // is loaded from these files. A failed assertion here keeps the test body from running, so the
  // tests may dereference `app` without checking it.
  void SetUp() override {
    write_file(base / "hub.json", "{\"token\":\"secret-token\"}");
    write_file(base / "web/current", "2.0.1\n");
    write_file(folder() / "index.html", "<html><head></head><body>app</body></html>");
    write_file(folder() / "assets/app.js", "console.log(1)");
    write_file(folder() / "assets/x.js", "x()");
    write_file(folder() / "favicon.ico", "ICO");
    app = installed_web_bundle(base.path());
    ASSERT_TRUE(app);
  }
  std::filesystem::path folder() const { return base / "web/2.0.1"; }

  TempDir base;
  std::optional<InstalledWebApp> app;
};

// Each row goes through the whole of web_app_reply. Targets that lead to no servable file, such as
// the directory "/assets", the wrongly cased "/ASSETS/app.js" or the "/../hub.json" climb, expect
// the index page with status 200, not a 404. The long cache time is expected just for files under
// "/assets/".
TEST_F(InstalledApp, ServesFilesIndexAndCachingByPath) {
  struct Case {
    std::string_view target;
    std::string_view body;  // empty: the index page with the marker
    std::string_view type;
    std::string_view cache;
  } cases[] = {
      {"/", "", "text/html; charset=utf-8", "no-cache"},
      {"", "", "text/html; charset=utf-8", "no-cache"},
      {"/?x=1", "", "text/html; charset=utf-8", "no-cache"},
      {"/settings/boat", "", "text/html; charset=utf-8", "no-cache"},
      {"/assets/app.js", "console.log(1)", "text/javascript; charset=utf-8", "public, max-age=31536000, immutable"},
      {"/assets/x.js?v=2", "x()", "text/javascript; charset=utf-8", "public, max-age=31536000, immutable"},
      {"/favicon.ico", "ICO", "image/x-icon", "no-cache"},
      // By name the page comes from disk, without the marker.
      {"/index.html", "<html><head></head><body>app</body></html>", "text/html; charset=utf-8", "no-cache"},
      {"/../hub.json", "", "text/html; charset=utf-8", "no-cache"},
      {"/.hidden", "", "text/html; charset=utf-8", "no-cache"},
      {"/a//b", "", "text/html; charset=utf-8", "no-cache"},
      {"/assets", "", "text/html; charset=utf-8", "no-cache"},
      {"/%2e%2e/hub.json", "", "text/html; charset=utf-8", "no-cache"},
      {"/ASSETS/app.js", "", "text/html; charset=utf-8", "no-cache"},
  };
  for (const auto& c : cases) {
    const PageReply reply = web_app_reply(app, c.target);
    EXPECT_EQ(reply.status, 200) << c.target;
    EXPECT_EQ(reply.content_type, c.type) << c.target;
    ASSERT_TRUE(reply.cache_control) << c.target;
    EXPECT_EQ(*reply.cache_control, c.cache) << c.target;
    if (c.body.empty()) {
      // The page in memory carries a marker that index.html on disk lacks, so this tells the two
      // apart.
      EXPECT_EQ(reply.body, app->index_html) << c.target;
      EXPECT_NE(reply.body.find("__SW_HUB_SERVED__"), std::string::npos);
    } else {
      EXPECT_EQ(reply.body, c.body) << c.target;
    }
  }
}

// These links exist before the request, so path resolution itself has to reject them. Expecting
// the index page proves that: had the path been accepted and only the read refused, the body would
// be "not found".
TEST_F(InstalledApp, LinksOutOfTheFolderAreNeverServed) {
  std::filesystem::create_symlink(base / "hub.json", folder() / "config.json");
  std::filesystem::create_symlink(base.path(), folder() / "up");
  for (const std::string_view target : {"/config.json", "/up/hub.json"}) {
    const PageReply reply = web_app_reply(app, target);
    EXPECT_EQ(reply.body, app->index_html) << target;
    EXPECT_EQ(reply.body.find("secret-token"), std::string::npos) << target;
  }
}

TEST_F(InstalledApp, FileReadRefusesLinksSwappedInAfterTheCheck) {
  // As if the path had been checked and a link put in its place before it was opened.
  std::filesystem::create_symlink(base / "hub.json", folder() / "late.json");
  std::filesystem::create_symlink(base.path(), folder() / "late-dir");
  // Three ways out of the folder: a link as the last step, a link as a directory on the way, and a
  // path that is outside by its text alone.
  EXPECT_FALSE(read_web_file(folder(), folder() / "late.json"));
  EXPECT_FALSE(read_web_file(folder(), folder() / "late-dir/hub.json"));
  EXPECT_FALSE(read_web_file(folder(), base / "hub.json"));
  // Nobody writes to this pipe, so an ordinary read-only open would wait forever. The open returns
  // at once thanks to O_NONBLOCK, and the file type check then refuses the pipe.
  ASSERT_EQ(::mkfifo((folder() / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(read_web_file(folder(), folder() / "pipe"));
  // The control case: a regular file two steps down still reads. An error would become an empty
  // string and fail the comparison.
  EXPECT_EQ(read_web_file(folder(), folder() / "assets/app.js").value_or(""), "console.log(1)");
}

// Runs `reply` in a child process without capabilities, so that file modes hold for root too (the
// tests run as root in CI); the reply's status, content type, caching and body, one per line.
std::string reply_without_capabilities(const std::function<PageReply()>& reply) {
  // The child writes its reply into out[1] and the parent reads it from out[0].
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    // Version 3 of the capability header spreads the sets over two structs of 32 bits each, hence
    // the array of two below. Pid 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] = {};
    // Leaves through _exit, so the child runs none of the exit handlers and flushes none of the
    // buffers it copied from the test process.
    if (::syscall(SYS_capset, &header, none) != 0) ::_exit(2);
    const PageReply r = reply();
    // A "-" stands for a reply without caching, which keeps the body on the fourth line in both
    // cases.
    const std::string text = std::to_string(r.status) + "\n" + std::string(r.content_type) + "\n" +
                             std::string(r.cache_control.value_or("-")) + "\n" + r.body;
    const bool written = ::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(written ? 0 : 3);
  }
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  // End of file comes only when both copies of the write end are closed, the parent's just above
  // and the child's at its exit. Reading has to come before waitpid: a reply larger than the
  // pipe's buffer would block the child in write while the parent waited for it.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Prints the raw wait status, not the exit code: a child that left with 2 shows as 512 on Linux.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + std::to_string(status);
  return text;
}

// The file can still be found by name, as that takes no read permission on it; only opening it
// fails. The reply must then be the 404, not the index page.
TEST_F(InstalledApp, UnreadableFileIsNotFound) {
  std::filesystem::permissions(folder() / "assets/x.js", std::filesystem::perms::none);
  EXPECT_EQ(reply_without_capabilities([&] { return web_app_reply(app, "/assets/x.js"); }),
            "404\ntext/plain; charset=utf-8\n-\nnot found");
  // The readable file beside it is served as ever.
  EXPECT_EQ(reply_without_capabilities([&] { return web_app_reply(app, "/assets/app.js"); }),
            "200\ntext/javascript; charset=utf-8\npublic, max-age=31536000, immutable\nconsole.log(1)");
}

TEST(WebAppFallback, PagesWhenOffOrNotInstalled) {
  const PageReply off = web_ui_off_reply();
  EXPECT_EQ(off.status, 404);
  EXPECT_EQ(off.content_type, "text/html; charset=utf-8");
  EXPECT_NE(off.body.find("<title>Saltwhistler Hub</title>"), std::string::npos);
  EXPECT_NE(off.body.find("The local web app is turned off on this hub. Use the Saltwhistler app, or turn it back "
                          "on in the hub's settings."),
            std::string::npos);

  // With no record the path plays no part, so any target gets this page.
  const PageReply none = web_app_reply(std::nullopt, "/anything");
  EXPECT_EQ(none.status, 200);
  EXPECT_EQ(none.content_type, "text/html; charset=utf-8");
  EXPECT_FALSE(none.cache_control);
  EXPECT_NE(none.body.find("This hub has not downloaded the web app yet. It fetches the latest signed release on its "
                           "next update check, which needs internet access."),
            std::string::npos);
  EXPECT_NE(none.body.find("<a href=\"/console\">Open the hub console</a>"), std::string::npos);
}

TEST(ConsolePage, IsOneDocumentWithItsScriptInside) {
  const PageReply page = route_console();
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  EXPECT_FALSE(page.cache_control);
  EXPECT_TRUE(page.body.starts_with("<!doctype html>"));
  // The script must be part of the page, not fetched: no reference to the script file may remain,
  // and a piece of its code must be found in the body.
  EXPECT_EQ(page.body.find("src=\"console.js\""), std::string::npos);
  EXPECT_NE(page.body.find("localStorage.getItem(KEY_STORE)"), std::string::npos);
  EXPECT_NE(page.body.find("Local management · this page is served by the hub"), std::string::npos);
  // The page places outside values as text only.
  EXPECT_EQ(page.body.find("innerHTML"), std::string::npos);
  EXPECT_EQ(page.body.find("insertAdjacentHTML"), std::string::npos);
}

}  // namespace
}  // namespace hub
