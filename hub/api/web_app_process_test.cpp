// The console page and the web-app fallback as a browser on the LAN sees them, from the real hub.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/hub_process.hpp"
#include "testing/loopback_http.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_waits.hpp"

namespace hub {
namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::TempDir;
using testing_support::write_file;

// A reply taken apart by http_request. A header name that comes twice keeps its last value.
struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// One HTTP/1.1 request on a connection of its own, read until the hub closes it.
std::optional<Reply> http_request(std::string_view method, std::string_view target) {
  // Nothing is returned when the connection fails, the request is not sent whole, or no complete
  // HTTP/1.1 head comes back. The stop test relies on this to notice that the hub has gone.
  const int fd = testing_support::connect_loopback(testing_support::hub_port);
  if (fd < 0) return std::nullopt;
  const std::string request = std::string(method) + " " + std::string(target) +
                              " HTTP/1.1\r\nHost: 127.0.0.1:8722\r\nConnection: close\r\n\r\n";
  // MSG_NOSIGNAL makes a send to a closed connection fail with an error; without it SIGPIPE would
  // end the whole test program while the hub is stopping.
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    ::close(fd);
    return std::nullopt;
  }
  std::string raw;
  char buffer[8192];
  // The request asks for "Connection: close", so the end of the stream marks the end of the reply.
  // A receive error ends the loop in the same way, and what has arrived by then is parsed.
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) raw.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);

  const auto head_end = raw.find("\r\n\r\n");
  if (head_end == std::string::npos || !raw.starts_with("HTTP/1.1 ")) return std::nullopt;
  Reply reply;
  // "HTTP/1.1 " is nine characters long, so the code is the three at offset 9: "HTTP/1.1 404 Not
  // Found" gives 404. The prefix check above must come first.
  reply.status = std::stoi(raw.substr(9, 3));
  std::size_t line = raw.find("\r\n") + 2;
  // head_end is also where the last header's own line ends, so after that header line becomes
  // head_end + 2 and the loop stops. A head with no headers starts at that value and skips the
  // loop.
  while (line < head_end) {
    const auto end = raw.find("\r\n", line);
    const std::string field = raw.substr(line, end - line);
    const auto colon = field.find(':');
    std::string name = field.substr(0, colon);
    // tolower is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Skips the colon and the spaces after it: in "Content-Type: text/html" the colon is at 12 and
    // the value starts at 14.
    reply.headers[name] = field.substr(field.find_first_not_of(' ', colon + 1));
    line = end + 2;
  }
  reply.body = raw.substr(head_end + 4);
  return reply;
}

// Keeps an absent header apart from an empty one, so a test can assert that cache-control was not
// sent at all.
std::optional<std::string> header(const Reply& r, const std::string& name) {
  const auto it = r.headers.find(name);
  if (it == r.headers.end()) return std::nullopt;
  return it->second;
}

// The pages hold the member key: no other site may frame them, sniff their type or learn the
// hub's address from a link followed.
::testing::AssertionResult guarded_page(const Reply& r) {
  // std::pair deduces const char* from the literals whatever their length, which gives the three
  // pairs the one type that the braced list needs.
  for (const auto& [name, value] : {std::pair{"x-frame-options", "DENY"}, std::pair{"x-content-type-options", "nosniff"},
                                    std::pair{"referrer-policy", "no-referrer"}}) {
    // An absent header compares unequal to any value, so it fails here just as a wrong one does.
    if (header(r, name) != value) return ::testing::AssertionFailure() << name << " is not " << value;
  }
  return ::testing::AssertionSuccess();
}

// Runs the real hub on a fresh directory for each test. Tests write hub.json and the web app first
// and call start_hub after that. hub_ is declared after base and so is destroyed before the
// directory it works in.
class HubPages : public ::testing::Test {
 protected:
  void start_hub() {
    hub_.emplace(testing_support::hub_binary(), testing_support::hub_options(base.path()));
    ASSERT_TRUE(testing_support::hub_ready(*hub_));
  }
  // Lays out version 3.1.0 and names it in web/current. Two links inside the version folder lead
  // out of it, one to hub.json and one to the whole state directory, to show that the hub does not
  // follow them. hub.json need not exist for its link to be made. Call this once per directory,
  // since create_symlink throws when the link is already there.
  void install_web_app() {
    write_file(base / "web/current", "3.1.0\n");
    write_file(base / "web/3.1.0/index.html", "<html><head><title>app</title></head><body></body></html>");
    write_file(base / "web/3.1.0/assets/app.js", "export const a = 1;");
    write_file(base / "web/3.1.0/robots.txt", "User-agent: *");
    std::filesystem::create_symlink(base / "Saltwhistler/hub.json", base / "web/3.1.0/assets/config.json");
    std::filesystem::create_symlink(base.path(), base / "web/3.1.0/state");
  }

  TempDir base;
  std::optional<ChildProcess> hub_;
};

TEST_F(HubPages, ConsoleAnswersWithoutAnyWebApp) {
  start_hub();
  const auto r = http_request("GET", "/console");
  // Stops the test here when there was no reply, because the lines below dereference r.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(header(*r, "content-type"), "text/html; charset=utf-8");
  EXPECT_FALSE(header(*r, "cache-control"));
  EXPECT_TRUE(r->body.starts_with("<!doctype html>"));
  EXPECT_NE(r->body.find("Saltwhistler Hub"), std::string::npos);
  EXPECT_TRUE(guarded_page(*r));

  const auto head = http_request("HEAD", "/console");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->body, "");
}

TEST_F(HubPages, NotInstalledPageForEveryUnknownPath) {
  start_hub();
  // The last two targets show that an unknown path under /api/hub, even one that differs by a
  // trailing slash, gets this page with status 200 and not a 404.
  for (const std::string_view target : {"/", "/settings/boat", "/api/hub/nothing", "/api/hub/status/"}) {
    const auto r = http_request("GET", target);
    ASSERT_TRUE(r) << target;
    EXPECT_EQ(r->status, 200) << target;
    EXPECT_EQ(header(*r, "content-type"), "text/html; charset=utf-8") << target;
    EXPECT_FALSE(header(*r, "cache-control")) << target;
    EXPECT_NE(r->body.find("This hub has not downloaded the web app yet."), std::string::npos) << target;
    EXPECT_NE(r->body.find("href=\"/console\""), std::string::npos) << target;
    EXPECT_TRUE(guarded_page(*r)) << target;
  }
  // Every method reaches the fallback; HEAD leaves the body out.
  const auto post = http_request("POST", "/settings");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 200);
  EXPECT_NE(post->body.find("This hub has not downloaded the web app yet."), std::string::npos);
  const auto head = http_request("HEAD", "/");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->body, "");
}

TEST_F(HubPages, TurnedOffWebUiAnswers404ButConsoleStillServes) {
  write_file(base / "Saltwhistler/hub.json", "{\"web_ui_disabled\": true}");
  // The app is installed in full, so the 404 for files that do exist comes from the setting and
  // not from a missing download.
  install_web_app();
  start_hub();
  for (const std::string_view target : {"/", "/assets/app.js", "/index.html"}) {
    const auto r = http_request("GET", target);
    ASSERT_TRUE(r) << target;
    EXPECT_EQ(r->status, 404) << target;
    EXPECT_EQ(header(*r, "content-type"), "text/html; charset=utf-8") << target;
    EXPECT_NE(r->body.find("The local web app is turned off on this hub."), std::string::npos) << target;
    EXPECT_TRUE(guarded_page(*r)) << target;
  }
  const auto console = http_request("GET", "/console");
  ASSERT_TRUE(console);
  EXPECT_EQ(console->status, 200);
}

TEST_F(HubPages, InstalledWebAppIsServedWithItsCaching) {
  // A recognisable token is planted in the hub's own configuration; each case below checks that it
  // does not turn up in the reply.
  write_file(base / "Saltwhistler/hub.json", "{\"token\": \"very-secret-token\"}");
  install_web_app();
  start_hub();
  // The index file on disk lacks the __SW_HUB_SERVED__ marker, so finding it proves that the hub
  // built the page. A path with no file gets that page too. Only the file under assets may be
  // cached for long, and its query string does not change which file is served. http_request sends
  // targets as written, so "/../" reaches the hub unresolved.
  struct Case {
    std::string_view target;
    std::string_view body_part;
    std::string_view type;
    std::string_view cache;
  } cases[] = {
      {"/", "window.__SW_HUB_SERVED__=true", "text/html; charset=utf-8", "no-cache"},
      {"/boat/anchor?tab=2", "window.__SW_HUB_SERVED__=true", "text/html; charset=utf-8", "no-cache"},
      {"/assets/app.js?v=7", "export const a = 1;", "text/javascript; charset=utf-8",
       "public, max-age=31536000, immutable"},
      {"/robots.txt", "User-agent: *", "text/plain; charset=utf-8", "no-cache"},
      // Links out of the version folder, and climbing out of it, give the index page.
      {"/assets/config.json", "window.__SW_HUB_SERVED__=true", "text/html; charset=utf-8", "no-cache"},
      {"/state/Saltwhistler/hub.json", "window.__SW_HUB_SERVED__=true", "text/html; charset=utf-8", "no-cache"},
      {"/../hub.json", "window.__SW_HUB_SERVED__=true", "text/html; charset=utf-8", "no-cache"},
  };
  for (const auto& c : cases) {
    const auto r = http_request("GET", c.target);
    ASSERT_TRUE(r) << c.target;
    EXPECT_EQ(r->status, 200) << c.target;
    EXPECT_NE(r->body.find(c.body_part), std::string::npos) << c.target;
    EXPECT_EQ(r->body.find("very-secret-token"), std::string::npos) << c.target;
    EXPECT_EQ(header(*r, "content-type"), c.type) << c.target;
    EXPECT_EQ(header(*r, "cache-control"), c.cache) << c.target;
    EXPECT_TRUE(guarded_page(*r)) << c.target;
  }
  // By name the index page comes from disk, without the marker.
  const auto by_name = http_request("GET", "/index.html");
  ASSERT_TRUE(by_name);
  EXPECT_EQ(by_name->body, "<html><head><title>app</title></head><body></body></html>");
}

// A stop while many files are being read: reads wait on the blocking pool, queued behind each
// other, and the run time drops them before the contexts their callers would resume in. The hub
// ends cleanly every time, with no sanitizer report.
TEST_F(HubPages, StoppingWhileFilesAreReadEndsCleanly) {
  install_web_app();
  // At 512 KiB, far more than the small app.js, each read and reply takes longer, which makes it
  // likelier that the stop lands in the middle of some.
  write_file(base / "web/3.1.0/assets/big.js", std::string(512 * 1024, 'x'));
  // Each round starts a new hub on the same directory, so the web app is installed only once,
  // before the loop.
  for (int round = 0; round < 3; ++round) {
    start_hub();
    std::atomic<bool> stop{false};
    std::atomic<int> served{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 32; ++i) {
      readers.emplace_back([&] {
        while (!stop) {
          const auto r = http_request("GET", "/assets/big.js");
          if (!r) break;  // the hub has stopped
          if (r->status == 200) ++served;
        }
      });
    }
    // Once reads are going on, stop it in the middle of them.
    ASSERT_TRUE(testing_support::eventually([&] { return served >= 64; }, 60s)) << hub_->stderr_text();
    // At least 64 replies have come back for 32 readers, and each reader asks again as soon as it
    // has its answer, so requests keep coming as the signal arrives.
    hub_->signal(SIGINT);
    const auto code = hub_->wait_exit(60s);
    // Set only after the wait for the exit, so that the readers keep up the load through the
    // shutdown.
    stop = true;
    // The readers use stop and served by reference, and destroying a thread that was not joined
    // ends the program, so they are joined before the round's variables go.
    for (auto& t : readers) t.join();
    EXPECT_EQ(code, 0) << "round " << round << "\n" << hub_->stderr_text();
    // Looks for a report in the hub's own stderr, beside the exit code, so that one printed by a
    // hub that still exits with 0 is caught as well.
    EXPECT_EQ(hub_->stderr_text().find("Sanitizer"), std::string::npos) << hub_->stderr_text();
    hub_.reset();
  }
}

}  // namespace
}  // namespace hub
