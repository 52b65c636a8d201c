// The real ovik-hub in the console with the test build's release host and web app channel
// (HTTPS on loopback, a test authority; bundles signed by Debian's minisign) and the fake cloud's
// relay: the update check's first pass runs as the hub starts.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hub/version.hpp"
#include "testing/build_paths.hpp"
#include "testing/hub_process.hpp"
#include "testing/loopback_http.hpp"
#include "testing/process.hpp"
#include "testing/release_host.hpp"
#include "testing/release_host_test.hpp"
#include "testing/tar_bundle.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_waits.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::ChildProcess;
using testing_support::eventually;
using testing_support::read_file;
using testing_support::write_file;

using testing_support::hub_port;
// The fake cloud script gets this number as its argument and get() uses it for the control
// requests, so both ends agree.
constexpr std::uint16_t cloud_port = 18471;
// The expected log lines are built from this text, so the test has to be compiled with the same
// version as the hub it starts. `next_release` must count as newer, or no update is announced.
const std::string running_release(hub::hub_version);
const std::string next_release = OVIK_NEXT_HUB_RELEASE;
const std::string app_index = "<html><head><title>Saltwhistler</title></head><body>web 2.5.0</body></html>";

// A status of 0 stands for no usable answer, so a comparison with 200 fails by itself.
struct Reply {
  int status = 0;
  std::string body;
};

// Asks the server to close the connection after its reply, which marks the end of the answer. The
// body is what follows the first blank line, taken as it came.
Reply get(std::uint16_t port, std::string_view path, std::string_view key = "") {
  std::string request = "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!key.empty()) request += "x-ovik-key: " + std::string(key) + "\r\n";
  request += "Connection: close\r\n\r\n";
  const auto raw = testing_support::loopback_http_exchange(port, request);
  Reply reply;
  // In "HTTP/1.1 200" the code sits at positions 9 to 11, so an answer under 12 characters has no
  // complete code to convert.
  if (!raw || raw->size() < 12) return reply;
  reply.status = std::stoi(raw->substr(9, 3));
  if (const auto end = raw->find("\r\n\r\n"); end != std::string::npos) reply.body = raw->substr(end + 4);
  return reply;
}

// testing/fake_cloud.py: the relay websocket, steered and read over plain HTTP.
class Cloud {
 public:
  Cloud() {
    process_.emplace("/usr/bin/python3",
                     testing_support::ProcessOptions{
                         {testing_support::source_path("testing/fake_cloud.py"), std::to_string(cloud_port)}, {}});
    // ASSERT cannot be used in a constructor, so the result is kept for the test to check through
    // ready() before it starts the hub.
    ready_ = process_->wait_for_stderr("fake cloud ready", 60s);
  }
  bool ready() const { return ready_; }
  int close_relay() { return get(cloud_port, "/control/close").status; }
  // The hello frames the hub wrote, in order.
  std::vector<json> hellos() {
    std::vector<json> found;
    const auto reply = get(cloud_port, "/control/events");
    // A request that fails looks like a cloud without hellos, so a polling caller just tries
    // again.
    if (reply.status != 200) return found;
    for (const auto& e : json::parse(reply.body)) {
      if (e["kind"] != "frame") continue;
      // The text of an event is itself JSON inside a string and needs a second parse.
      auto frame = json::parse(e["text"].get<std::string>());
      if (frame["type"] == "hello") found.push_back(frame);
    }
    return found;
  }

 private:
  std::optional<ChildProcess> process_;
  bool ready_ = false;
};

class UpdateCheckRun : public testing_support::ReleaseHostTest {
 protected:
  void TearDown() override {
    // Empty when a test ended before start(); a hub that did start must also stop with exit code
    // 0.
    if (hub) {
      EXPECT_EQ(stop_hub(), 0) << hub->stderr_text();
    }
  }

  void start(json config) {
    write_hub_config(std::move(config));
    start_hub(testing_support::hub_binary(), 60s);
  }
  bool wait_log(std::string_view line, std::chrono::milliseconds timeout = 60s) {
    return hub->wait_for_stderr(line, timeout);
  }
};

TEST_F(UpdateCheckRun, a_newer_release_is_announced_and_shown_in_the_status) {
  // Has to be in place before the hub starts: the first pass runs at once and the next one follows
  // a week later.
  host.put("/hub/releases/latest.redirect", "/hub/releases/tag/daemon-v" + next_release);
  // With no cloud entries in the configuration the vessel's setting cannot arrive, which leads to
  // the gate's first reason below.
  start(json::object());
  ASSERT_TRUE(wait_log("hub: update available - running " + running_release + ", " + next_release + " released"))
      << hub->stderr_text();
  // The cloud has not told this hub whether it may update itself.
  EXPECT_TRUE(wait_log("hub: not installing " + next_release +
                       " - the vessel's automatic-update setting has not reached this hub yet"))
      << hub->stderr_text();
  const Reply status = get(hub_port, "/api/hub/status", "k-owner");
  ASSERT_EQ(status.status, 200) << status.body;
  EXPECT_EQ(json::parse(status.body)["updateAvailable"], next_release);
  // The tag page was asked for too, so the version came from following the redirect.
  EXPECT_NE(host.requests().find("GET /hub/releases/tag/daemon-v" + next_release + "\n"), std::string::npos);
}

TEST_F(UpdateCheckRun, a_signed_web_bundle_is_served_and_announced_in_the_next_hello) {
  Cloud cloud;
  ASSERT_TRUE(cloud.ready());
  const auto bundle = work / "bundle.tar.gz";
  write_file(bundle, testing_support::make_tar({testing_support::tar_file("index.html", app_index),
                                                testing_support::tar_file("assets/app.js", "go()")}));
  host.put("/web/stable/latest.json", R"({"version":"2.5.0"})");
  host.put_copy("/web/stable/v2.5.0/saltwhistler-web.tar.gz", bundle);
  // Signs the same file that was copied to the host above; a change to the bundle between the two
  // steps would make the signature fail.
  host.put("/web/stable/v2.5.0/saltwhistler-web.tar.gz.sig", testing_support::minisign_signature(bundle));

  // Cloud access is enabled here so that the hub opens a relay session and writes hello frames.
  start({{"hub_id", "hub_0123456789abcdef01234567"}, {"vid", "v-1"}, {"enabled", true}, {"token", "tok"}});
  ASSERT_TRUE(wait_log("hub: web app 2.5.0 in service from the latest app release")) << hub->stderr_text();
  EXPECT_EQ(read_file(state / "web" / "current"), "2.5.0");
  const Reply page = get(hub_port, "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body,
            "<html><head><title>Saltwhistler</title><script>window.__SW_HUB_SERVED__=true</script></head>"
            "<body>web 2.5.0</body></html>");
  EXPECT_EQ(get(hub_port, "/assets/app.js").body, "go()");
  const Reply status = get(hub_port, "/api/hub/status", "k-owner");
  EXPECT_EQ(json::parse(status.body)["webVersion"], "2.5.0") << status.body;

  // The session that was open may have begun before the install: the next one says it.
  ASSERT_TRUE(eventually([&] { return !cloud.hellos().empty(); }, 30s)) << hub->stderr_text();
  // Counted before the relay is closed, so that only a hello from a later session ends the wait:
  // with one seen, the list has to reach two.
  const std::size_t seen = cloud.hellos().size();
  ASSERT_EQ(cloud.close_relay(), 200);
  ASSERT_TRUE(eventually([&] { return cloud.hellos().size() > seen; }, 90s)) << hub->stderr_text();
  EXPECT_EQ(cloud.hellos().back()["webVersion"], "2.5.0");
}

}  // namespace
