// The hub endpoints of the real ovik-hub, called over HTTP in the test's own network namespace
// with member keys stored in hub.json before the start.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/hub_process.hpp"
#include "testing/loopback_http.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::ChildProcess;
using testing_support::hub_binary;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// A status of 0 means that no usable answer came back, so a failed connection shows up as a
// mismatch in the caller's status check. doc() throws when the body is not JSON, which an empty
// body is not either.
struct Reply {
  int status = 0;
  std::string body;
  json doc() const { return json::parse(body); }
};

// One request on a fresh connection that the hub is asked to close after answering.
Reply call(std::string_view method, std::string_view path, std::string_view key, std::string_view body = {}) {
  const int fd = testing_support::connect_loopback(testing_support::hub_port);
  if (fd < 0) return {};
  std::string request = std::string(method) + " " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!key.empty()) request += "x-ovik-key: " + std::string(key) + "\r\n";
  // The read loop below ends only when the peer closes, so without `Connection: close` it could
  // wait on a connection kept open. Content-Length is sent for an empty body as well, as 0.
  request += "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  // write() may take only part of the request, so the loop goes on from the first unsent byte. On
  // an error it stops, and whatever can still be read decides the reply.
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::write(fd, request.data() + sent, request.size() - sent);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string raw;
  char buf[8192];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) raw.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  Reply reply;
  // In "HTTP/1.1 200 OK" the code is the three characters from offset 9. The length check keeps
  // substr and stoi away from an empty or cut-off answer, which leaves the status at 0.
  if (raw.size() > 12) reply.status = std::stoi(raw.substr(9, 3));
  // The body is all that follows the blank line, taken as raw bytes; a transfer encoding would not
  // be undone here.
  if (const auto end = raw.find("\r\n\r\n"); end != std::string::npos) reply.body = raw.substr(end + 4);
  return reply;
}

// Runs one hub process per test over its own state folder. `state_` is declared before `hub_`, so
// the process object is destroyed first and the folder outlives it. The port is the shared
// `hub_port`, so two of these hubs cannot listen side by side in one network namespace.
class HubEndpoints : public ::testing::Test {
 protected:
  std::filesystem::path config_path() const { return testing_support::hub_json_path(state_.path()); }

  // The file has to be in place before the process starts, since the hub takes its member keys
  // from it. The default holds one key for each of four roles, so a test picks a role by picking a
  // key.
  void start(std::optional<std::string> hub_json = std::nullopt) {
    write_file(config_path(), hub_json.value_or(R"({
      "hub_id": "hub_0123456789abcdef01234567", "vid": "v-1", "name": "Blue Moon", "enabled": true,
      "heartbeat_secs": 60, "token": "t0k",
      "member_keys": [
        {"key": "k-owner", "uid": "u1", "role": "owner"},
        {"key": "k-admin", "uid": "u2", "role": "admin"},
        {"key": "k-control", "uid": "u3", "role": "control"},
        {"key": "k-monitor", "uid": "u4", "role": "monitor"}
      ]})"));
    hub_.emplace(hub_binary(), testing_support::hub_options(state_.path()));
    ASSERT_TRUE(testing_support::hub_ready(*hub_));
  }

  void TearDown() override {
    // Each started hub must also stop cleanly: SIGINT has to end it with exit code 0 within 60 s,
    // or the test fails even when its own checks passed. A test that never started one skips this.
    if (hub_) {
      hub_->signal(SIGINT);
      EXPECT_EQ(hub_->wait_exit(60s), 0) << hub_->stderr_text();
    }
  }

  TempDir state_;
  std::optional<ChildProcess> hub_;
};

TEST_F(HubEndpoints, StatusShowsTheViewInOrder) {
  start();
  const auto reply = call("GET", "/api/hub/status", "k-monitor");
  ASSERT_EQ(reply.status, 200) << reply.body;
  // ordered_json keeps the members as they were sent; plain json would sort them by name and hide
  // a change of order.
  const auto status = nlohmann::ordered_json::parse(reply.body);
  std::vector<std::string> names;
  for (const auto& [name, value] : status.items()) names.push_back(name);
  // No hub.json damage, no update, no GPS source and no web app: those members are left out.
  EXPECT_EQ(names,
            (std::vector<std::string>{"hubId", "vid", "name", "enabled", "heartbeatSecs", "httpPort", "registered",
                                      "version", "platform", "uptimeSecs", "keysSynced", "capabilities",
                                      "shellyIngestArmed", "webUiEnabled", "routers", "sensors"}));
  EXPECT_EQ(status["version"], "0.3.61");
  EXPECT_EQ(status["platform"], "linux");
  EXPECT_EQ(status["hubId"], "hub_0123456789abcdef01234567");
  EXPECT_EQ(status["name"], "Blue Moon");
  EXPECT_EQ(status["registered"], true);
  EXPECT_EQ(status["keysSynced"], 4);
  EXPECT_EQ(status["httpPort"], 8722);
  EXPECT_EQ(status["capabilities"], json::parse(R"(["routers","sensors","gps_discover","web_ui_toggle"])"));

  // A key the hub does not know gives 401, while a known member whose role is too low gets 403.
  EXPECT_EQ(call("GET", "/api/hub/status", "k-nobody").status, 401);
}

TEST_F(HubEndpoints, ConfigChecksGatesAndStoresTrimmed) {
  start();
  // 14 is just below the smallest accepted value; 15 is stored further down.
  auto r = call("POST", "/api/hub/config", "k-owner", R"({"heartbeatSecs":14})");
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(r.body, R"({"error":"heartbeatSecs must be at least 15"})");
  // The same bad value from an admin gives 403 and not 422, which shows that the role is checked
  // before the value.
  r = call("POST", "/api/hub/config", "k-admin", R"({"heartbeatSecs":14})");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, R"({"error":"changing the hub's settings needs a co-owner or the owner"})");
  // A number where a text belongs already fails while the body is read. Only the start of the
  // message is compared, because the rest is the JSON reader's own text.
  r = call("POST", "/api/hub/config", "k-owner", R"({"name":3})");
  EXPECT_EQ(r.status, 422);
  EXPECT_TRUE(r.body.starts_with(R"({"error":"invalid JSON body: )")) << r.body;

  r = call("POST", "/api/hub/config", "k-owner", R"({"name":"  Sea Breeze  ","heartbeatSecs":15})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.doc()["name"], "Sea Breeze");
  EXPECT_EQ(r.doc()["heartbeatSecs"], 15);
  // The file uses snake_case names where the API uses camelCase, so heartbeatSecs is looked up as
  // heartbeat_secs.
  const auto stored = json::parse(read_file(config_path()));
  EXPECT_EQ(stored["name"], "Sea Breeze");
  EXPECT_EQ(stored["heartbeat_secs"], 15);
  EXPECT_EQ(stored["token"], "t0k");  // members not given keep their values
  EXPECT_EQ(stored["member_keys"].size(), 4u);
}

TEST_F(HubEndpoints, WebAppSwitchLogsEachChangeOnce) {
  start();
  // The second round asks for the state already reached. It still answers 200 but must not log, so
  // the count below expects one OFF line and not two.
  for (int i = 0; i < 2; ++i) {
    const auto r = call("POST", "/api/hub/config", "k-owner", R"({"webUiEnabled":false})");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.doc()["webUiEnabled"], false);
  }
  ASSERT_EQ(call("POST", "/api/hub/config", "k-owner", R"({"webUiEnabled":true})").status, 200);
  // The line is written before the answer, but reaches the test through a pipe.
  ASSERT_TRUE(hub_->wait_for_stderr("hub: local web app turned ON by the owner", 60s)) << hub_->stderr_text();
  // Copied only after the ON line has arrived. The OFF line was written earlier to the same pipe,
  // so the copy holds both.
  const auto log = hub_->stderr_text();
  const auto count = [&](std::string_view needle) {
    std::size_t n = 0;
    for (auto at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("hub: local web app turned OFF by the owner - / is no longer served"), 1u) << log;
  EXPECT_EQ(count("hub: local web app turned ON by the owner"), 1u) << log;
  // The stored flag has the opposite sense: webUiEnabled true is kept as web_ui_disabled false.
  EXPECT_EQ(json::parse(read_file(config_path()))["web_ui_disabled"], false);
}

TEST_F(HubEndpoints, RefreshIsCoalescedWithinFiveSeconds) {
  start();
  auto r = call("POST", "/api/hub/refresh", "k-monitor");
  EXPECT_EQ(r.status, 202);
  EXPECT_EQ(r.body, R"({"coalesced":false,"ok":true})");
  // Another member asks this time, which shows that the window is shared by all callers and not
  // kept for each one.
  r = call("POST", "/api/hub/refresh", "k-owner");
  EXPECT_EQ(r.status, 202);
  EXPECT_EQ(r.body, R"({"coalesced":true,"ok":true})");
}

TEST_F(HubEndpoints, WatchStartsALeaseOnceAndLogsIt) {
  start();
  // Taken before the call, so it is a lower bound for the hub's own clock reading. The requested
  // 1000 s are cut to 300 s, and the end must lie from 300 s up to 310 s after this moment; the 10
  // s in between allow for a slow machine.
  const auto before =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  auto r = call("POST", "/api/hub/watch", "k-monitor", R"({"leaseSec":1000})");
  ASSERT_EQ(r.status, 200) << r.body;
  const auto until = r.doc()["leaseUntil"].get<std::int64_t>();
  EXPECT_GE(until, before + 300'000);
  EXPECT_LT(until, before + 310'000);
  EXPECT_TRUE(r.body.ends_with(R"(,"ok":true})")) << r.body;
  EXPECT_TRUE(hub_->wait_for_stderr("telemetry: a member is watching - live until 300s from now", 60s))
      << hub_->stderr_text();

  // A shorter lease while one runs keeps the running end and logs nothing more.
  r = call("POST", "/api/hub/watch", "k-owner", "   ");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.doc()["leaseUntil"], until);
  EXPECT_EQ(call("POST", "/api/hub/watch", "k-owner", "x").status, 422);
  const auto log = hub_->stderr_text();
  // The first and the last match are at the same place, so the line occurs once. The wait above
  // has already proved that it is there at all.
  EXPECT_EQ(log.find("telemetry: a member is watching"), log.rfind("telemetry: a member is watching"));
}

TEST_F(HubEndpoints, LogsNeedControlAccess) {
  start();
  auto r = call("GET", "/api/hub/logs", "k-monitor");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, R"({"error":"reading the hub log needs control access or above"})");
  r = call("GET", "/api/hub/logs", "k-control");
  ASSERT_EQ(r.status, 200) << r.body;
  const auto doc = nlohmann::ordered_json::parse(r.body);
  EXPECT_EQ(doc.begin().key(), "lines");
  // The start-up line is still within the tail, as this hub has logged little since.
  EXPECT_NE(doc["lines"].get<std::string>().find("hub: management API on 0.0.0.0:8722"), std::string::npos);
  EXPECT_EQ(doc["path"], (state_.path() / "Saltwhistler" / "logs" / "hub.log").string());
}

TEST_F(HubEndpoints, UpdateIsGatedAndNeverPretendsToSucceed) {
  start();
  auto r = call("POST", "/api/hub/update", "k-control");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, R"({"error":"updating the hub needs a co-owner or the owner"})");
  // The request line is logged before the refusal. Once the refusal has come through the pipe, the
  // request line can be looked up without another wait.
  EXPECT_TRUE(hub_->wait_for_stderr("hub: update REFUSED - role 'control' is not a co-owner or the owner", 60s));
  EXPECT_NE(hub_->stderr_text().find("hub: update requested by role 'control'"), std::string::npos);

  // 200 only says that the task was started. Its failure comes later and is visible in the log
  // alone, so the test has to wait for it there.
  r = call("POST", "/api/hub/update", "k-owner");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"status":"update started"})");
  EXPECT_TRUE(hub_->wait_for_stderr("hub: self-update failed: ", 60s)) << hub_->stderr_text();
}

TEST_F(HubEndpoints, ClearRemovesTheHubAndItsKeys) {
  start();
  EXPECT_EQ(call("POST", "/api/hub/clear", "k-admin").status, 403);
  // The body is ignored on this route, so an unknown member in it does no harm, and 204 comes
  // without a body.
  const auto r = call("POST", "/api/hub/clear", "k-owner", R"({"ignored":true})");
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.body, "");
  EXPECT_FALSE(std::filesystem::exists(config_path()));
  EXPECT_EQ(call("GET", "/api/hub/status", "k-owner").status, 401);  // no member key is known any more
}

TEST_F(HubEndpoints, TokenOverADamagedFileIsRefusedAndTheFileKept) {
  start();
  // Damaged after the start, so the member keys are still known from the good file.
  const std::string damaged = R"({"token": "t0k", )";
  write_file(config_path(), damaged);
  // Storing the token means rewriting the whole file, and one that cannot be read would lose its
  // other settings. The hub therefore refuses with 500 and leaves both the file and its folder as
  // they were.
  auto r = call("POST", "/api/hub/token", "k-owner", R"({"token":"new"})");
  EXPECT_EQ(r.status, 500);
  const auto error = r.doc()["error"].get<std::string>();
  EXPECT_TRUE(error.starts_with("refusing to overwrite a configuration that could not be read (")) << error;
  EXPECT_TRUE(error.ends_with(") - fix or remove the file first")) << error;
  EXPECT_EQ(read_file(config_path()), damaged);
  EXPECT_FALSE(std::filesystem::exists(config_path().string() + ".tmp"));

  // The status shows the damage and the defaults.
  r = call("GET", "/api/hub/status", "k-monitor");
  // The key is still accepted from memory, so the damage can be read through the API and does not
  // lock the members out.
  ASSERT_EQ(r.status, 200);
  EXPECT_TRUE(r.doc()["configDamaged"].get<std::string>().find("is not valid JSON") != std::string::npos);
  EXPECT_EQ(r.doc()["registered"], false);
}

TEST_F(HubEndpoints, TokenIsStoredAsGiven) {
  start();
  // Only the empty text is refused. The single space further down is stored unchanged, unlike a
  // name, which is trimmed.
  EXPECT_EQ(call("POST", "/api/hub/token", "k-owner", R"({"token":""})").body,
            R"({"error":"token must not be empty"})");
  EXPECT_EQ(call("POST", "/api/hub/token", "k-admin", R"({"token":"x"})").body,
            R"({"error":"rotating the hub's credential needs a co-owner or the owner"})");
  const auto r = call("POST", "/api/hub/token", "k-owner", R"({"token":" "})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(json::parse(read_file(config_path()))["token"], " ");
}

}  // namespace
