// The real ovik-hub against a fake cloud on loopback in the test's own network namespace: the
// relay websocket and the member-key call. The test build points the hub's cloud base at
// http://127.0.0.1:18471, where the fake listens.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hub/cloud/key_sync.hpp"
#include "hub/cloud/relay_rules.hpp"
#include "hub/net/form_urlencoded.hpp"
#include "testing/fake_cloud.hpp"
#include "testing/hub_process.hpp"
#include "testing/loopback_http.hpp"
#include "testing/process.hpp"
#include "testing/release_host.hpp"
#include "testing/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::ChildProcess;
using testing_support::hub_binary;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

using testing_support::hub_port;
// Written to hub.json, then expected back as `device` in the cloud URLs and as hubId in the hub's
// own JSON.
constexpr std::string_view hub_id = "hub_0123456789abcdef01234567";
// A token with characters that change under every encoding.
constexpr std::string_view token = "tK+9/x=Q";

using Reply = testing_support::HttpReply;
using testing_support::FakeCloud;

// Makes one HTTP request to the hub over loopback. With an empty key the x-ovik-key header is left
// out. A POST carries the two bytes {} as its body, which is what the fixed Content-Length of 2
// counts, so both places change together.
Reply lan_call(std::string_view method, std::string_view path, std::string_view key) {
  std::string request = std::string(method) + " " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!key.empty()) request += "x-ovik-key: " + std::string(key) + "\r\n";
  if (method == "POST") request += "Content-Type: application/json\r\nContent-Length: 2\r\n";
  request += "Connection: close\r\n\r\n";
  if (method == "POST") request += "{}";
  return testing_support::parse_http_reply(testing_support::loopback_http_exchange(hub_port, request));
}

Reply lan_get(std::string_view path, std::string_view key) {
  return lan_call("GET", path, key);
}

// Polls every 100 ms until the condition holds or the time is up. The steady clock keeps the limit
// independent of changes to the system time.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  // One last look after the deadline, so a condition that came true during the final sleep still
  // counts.
  return done();
}

// Builds a complete hub.json with two member keys, k-owner and k-monitor. Tests use k-owner to see
// whether the configured keys still open the local API, and vary the vessel id, token and
// signature.
std::string hub_json(std::string_view vid, std::string_view tok, std::string_view keys_sig = "") {
  json config = {{"hub_id", hub_id},
                 {"vid", vid},
                 {"name", "Blue Moon"},
                 {"enabled", true},
                 {"token", tok},
                 {"member_keys", json::array({{{"key", "k-owner"}, {"uid", "u1"}, {"role", "owner"}},
                                              {{"key", "k-monitor"}, {"uid", "u4"}, {"role", "monitor"}}})},
                 {"member_keys_sig", keys_sig}};
  return config.dump();
}

// Gives each test its own state directory and at most one running hub. The test body makes the
// fake cloud before it calls start, because the hub begins its cloud calls as it boots. The body's
// locals are gone by the time TearDown runs, so the hub normally has to stop cleanly with the
// cloud already away.
class CloudLink : public ::testing::Test {
 protected:
  std::filesystem::path config_path() const { return testing_support::hub_json_path(state_.path()); }
  std::string hub_log() const { return read_file(state_.path() / "Saltwhistler" / "logs" / "hub.log"); }
  json stored_config() const { return json::parse(read_file(config_path())); }

  // The config is written before the process is launched, so the boot key sync and the first relay
  // connection already see it. Returns once the hub reports ready, which does not yet mean that
  // the relay is connected; tests wait for that line themselves.
  void start(const std::string& config) {
    write_file(config_path(), config);
    hub_.emplace(hub_binary(), testing_support::hub_options(state_.path()));
    ASSERT_TRUE(testing_support::hub_ready(*hub_));
  }
  void start_registered() { start(hub_json("v-1", token)); }

  // Looks at the process's stderr, whereas the token check below reads the log file in the state
  // directory.
  bool wait_log(std::string_view line, std::chrono::milliseconds timeout = 60s) {
    return hub_->wait_for_stderr(line, timeout);
  }

  // The token must not reach the log in any form.
  void expect_no_token_in_log() {
    const std::string log = hub_log();
    const std::string raw(token);
    // The escaped form is spelled out next to the encoder's own output, so the check does not
    // depend on form_urlencode being right. Here + is %2B, / is %2F and = is %3D; the last form
    // has the same escapes with lower-case hex digits.
    for (const std::string& form :
         {raw, hub::form_urlencode(raw), std::string("tK%2B9%2Fx%3DQ"), std::string("tK%2b9%2fx%3dQ")}) {
      EXPECT_EQ(log.find(form), std::string::npos) << form << " in\n" << log;
    }
  }

  // Asks the hub to stop with SIGINT and expects exit code 0 within 60 s. Does nothing when no hub
  // was started or when a test has already reset it.
  void TearDown() override {
    if (hub_) {
      hub_->signal(SIGINT);
      EXPECT_EQ(hub_->wait_exit(60s), 0) << hub_->stderr_text();
    }
  }

  // Declared before the process so that it is destroyed after it: members go in reverse order, and
  // the hub must not outlive its state directory.
  TempDir state_;
  std::optional<ChildProcess> hub_;
};

TEST_F(CloudLink, ConnectsOnlyOnceRegisteredAndSaysHello) {
  FakeCloud cloud;
  ASSERT_TRUE(cloud.ready());
  start(hub_json("Blue Moon & Co", ""));
  // Silence can only be shown by waiting, so the hub gets three seconds in which it must neither
  // contact the cloud nor mention the relay.
  std::this_thread::sleep_for(3s);
  EXPECT_TRUE(cloud.events().empty());
  EXPECT_EQ(hub_->stderr_text().find("relay"), std::string::npos) << hub_->stderr_text();

  // Registered while running: the relay reads hub.json again within 30 s.
  write_file(config_path(), hub_json("Blue Moon & Co", token));
  // The limit of 40 s leaves 10 s on top of the longest wait for the next read of hub.json.
  ASSERT_TRUE(eventually([&] { return !cloud.events_of("connect").empty(); }, 40s));
  // The vessel id has a space and an ampersand to test the query encoding: the space becomes + and
  // the & becomes %26, so it cannot start a new parameter.
  EXPECT_EQ(cloud.events_of("connect")[0]["path"],
            std::string("/api/hub/ws?vid=Blue+Moon+%26+Co&device=") + std::string(hub_id) + "&t=tK%2B9%2Fx%3DQ");
  ASSERT_TRUE(wait_log("hub: relay connected"));
  ASSERT_TRUE(eventually([&] { return !cloud.hub_frames().empty(); }, 5s));
  const json hello = cloud.hub_frames()[0];
  ASSERT_TRUE(hello["lanIps"].is_array());
  // The LAN addresses depend on the machine, so they are taken from the hub's own hello.
  // Everything else, including the member order, is compared as exact text.
  const std::string expected = R"({"httpPort":8722,"hubId":")" + std::string(hub_id) + R"(","lanIps":)" +
                               hello["lanIps"].dump() + R"(,"type":"hello","version":"0.3.61","webVersion":null})";
  EXPECT_EQ(cloud.events_of("frame")[0]["text"], expected);
  expect_no_token_in_log();
}

TEST_F(CloudLink, RelayedCallsGoThroughTheEndpointGates) {
  FakeCloud cloud;
  ASSERT_TRUE(cloud.ready());
  start_registered();
  ASSERT_TRUE(wait_log("hub: relay connected"));
  // The hello is counted first, so that the total awaited further down is known exactly.
  ASSERT_TRUE(eventually([&] { return cloud.hub_frames().size() == 1; }, 5s));

  // The role admin is enough to be a member but not to change settings, so this call must come
  // back as 403 rather than run.
  ASSERT_TRUE(cloud.send(
      R"({"type":"call","id":"c1","uid":"u9","role":"admin","method":"POST","path":"/api/hub/config","body":"{}"})"));
  // An empty role makes the frame parser give no frame, so there is nothing to answer. The calls
  // after it show that the session carries on.
  ASSERT_TRUE(cloud.send(R"({"type":"call","id":"c2","uid":"u9","role":"","method":"GET","path":"/api/hub/status"})"));
  ASSERT_TRUE(cloud.send(R"({"type":"call","id":"c3","uid":"u9","role":"monitor","method":"GET",)"
                         R"("path":"/api/hub/status"})"));
  ASSERT_TRUE(cloud.send(R"({"type":"call","id":"c4","uid":"u9","role":"owner","path":"/api/hub/status"})"));
  // A role the hub does not know is no member: it reads nothing, not even what every member may.
  const std::pair<const char*, const char*> strangers[] = {
      {"none", "/api/hub/status"},
      {"nobody", "/api/hub/sensors"},
      {"Owner", "/api/hub/routers"},
  };
  // The first four calls used c1 to c4, so the strangers become c5, c6 and c7 in table order.
  int n = 5;
  for (const auto& [role, path] : strangers) {
    ASSERT_TRUE(cloud.send(json{
        {"type", "call"},
        {"id", "c" + std::to_string(n++)},
        {"uid", "u9"},
        {"role", role},
        {"method", "GET"},
        {"path", path}}.dump()));
  }
  // Seven frames are the hello plus the answers to c1, c3, c4, c5, c6 and c7.
  ASSERT_TRUE(eventually([&] { return cloud.hub_frames().size() >= 7; }, 60s));
  const auto frames = cloud.hub_frames();
  ASSERT_EQ(frames.size(), 7u);  // the call without a role got no answer
  // Calls run side by side, so answers come as the calls end: each is found by its id.
  const auto answer = [&](std::string_view id) {
    // The hello has no id, so it reads as an empty one and matches no call. An id without an
    // answer gives a null json below, which makes the plain comparisons fail with a message.
    for (const auto& frame : frames) {
      if (frame.value("id", "") == id) return frame;
    }
    return json{};
  };

  EXPECT_EQ(answer("c1")["type"], "result");
  EXPECT_EQ(answer("c1")["status"], 403);
  EXPECT_EQ(answer("c1")["body"], R"({"error":"changing the hub's settings needs a co-owner or the owner"})");
  EXPECT_EQ(answer("c3")["type"], "result");
  EXPECT_EQ(answer("c3")["status"], 200);
  // The answer's body is JSON inside a string, so it is parsed a second time.
  EXPECT_EQ(json::parse(answer("c3")["body"].get<std::string>())["hubId"], hub_id);
  EXPECT_EQ(answer("c4")["status"], 404);  // no method: no such endpoint
  EXPECT_EQ(answer("c4")["body"], R"({"error":"no such hub endpoint"})");
  // The role "Owner" among these three also shows that role names are case-sensitive.
  EXPECT_EQ(answer("c5")["status"], 403);
  EXPECT_EQ(answer("c5")["body"], R"({"error":"reading the hub's status needs a member of this vessel"})");
  EXPECT_EQ(answer("c6")["status"], 403);
  EXPECT_EQ(answer("c6")["body"], R"({"error":"listing the sensors needs a member of this vessel"})");
  EXPECT_EQ(answer("c7")["status"], 403);
  EXPECT_EQ(answer("c7")["body"], R"({"error":"listing the routers needs a member of this vessel"})");
}

TEST_F(CloudLink, PushedKeysReplaceTheKeysOnTheLan) {
  FakeCloud cloud;
  ASSERT_TRUE(cloud.ready());
  start_registered();
  ASSERT_TRUE(wait_log("hub: relay connected"));
  // Shows that the old key works before the push, so the later 401 must come from the replacement.
  EXPECT_EQ(lan_get("/api/hub/status", "k-owner").status, 200);

  ASSERT_TRUE(cloud.send(R"({"type":"keys","keys":[{"key":"k-new","uid":"u7","role":"owner"},)"
                         R"({"key":"k-two","uid":"u8","role":"control"}]})"));
  ASSERT_TRUE(wait_log("hub: member keys pushed (2)"));
  // Polled because the log line alone does not promise that the new keys are already in force on
  // the LAN side.
  EXPECT_TRUE(eventually([&] { return lan_get("/api/hub/status", "k-new").status == 200; }, 5s));
  // A push replaces the whole set: k-owner is not in it, so it stops working.
  EXPECT_EQ(lan_get("/api/hub/status", "k-owner").status, 401);
  // The push carries no signature, so the expected one is worked out here from the same keys in
  // the same order.
  const std::vector<hub::MemberKey> pushed = {{"k-new", "u7", "owner"}, {"k-two", "u8", "control"}};
  const std::string sig = hub::member_keys_signature(pushed);
  // Storing is awaited separately from use: the keys can open the API before hub.json is written.
  EXPECT_TRUE(eventually([&] { return stored_config()["member_keys_sig"] == sig; }, 5s)) << hub_->stderr_text();
  EXPECT_EQ(stored_config()["member_keys"][0]["key"], "k-new");
}

// After POST clear, from the LAN or relayed through the session itself, the session ends: keys
// pushed after the clear are not kept and no relayed call is served, so no member key opens the
// local API. Registered again, the hub connects and takes keys as before.
TEST_F(CloudLink, AClearEndsTheRelaySessionAndKeepsNoPushedKeys) {
  // The key and the call sent after the clear. The call has its own id, "after", so an answer to
  // it would be easy to find among the frames.
  const std::string keys = R"({"type":"keys","keys":[{"key":"k-new","uid":"u7","role":"owner"}]})";
  const std::string status_call =
      R"({"type":"call","id":"after","uid":"u9","role":"owner","method":"GET","path":"/api/hub/status"})";
  // Each pass has a new cloud and a new hub process but shares the state directory; start writes
  // hub.json afresh, undoing the clear of the pass before.
  for (const bool relayed : {false, true}) {
    SCOPED_TRACE(relayed ? "cleared over the relay" : "cleared on the LAN");
    FakeCloud cloud;
    ASSERT_TRUE(cloud.ready());
    start_registered();
    ASSERT_TRUE(wait_log("hub: relay connected"));
    ASSERT_TRUE(eventually([&] { return cloud.hub_frames().size() == 1; }, 5s));

    // The two ways of clearing differ in who needs the socket: a relayed clear must still send its
    // answer through the session that it ends. The results of the two sends that follow are
    // ignored because the hub may have closed the socket by then.
    if (relayed) {
      ASSERT_TRUE(cloud.send(
          R"({"type":"call","id":"clear","uid":"u1","role":"owner","method":"POST","path":"/api/hub/clear"})"));
    } else {
      ASSERT_EQ(lan_call("POST", "/api/hub/clear", "k-owner").status, 204);
    }
    // The cloud may push keys or relay a call at any moment after the clear.
    (void)cloud.send(keys);
    (void)cloud.send(status_call);
    // The frames are looked at only after the close, when a late answer on this session can no
    // longer arrive and be missed.
    ASSERT_TRUE(wait_log("hub: this hub was cleared - closing the relay socket")) << hub_->stderr_text();
    ASSERT_TRUE(eventually([&] { return !cloud.events_of("closed").empty(); }, 60s));

    const auto frames = cloud.hub_frames();
    for (const auto& frame : frames) EXPECT_NE(frame.value("id", ""), "after") << frame.dump();
    if (relayed) {
      // The hello and the answer to the clear, and nothing more.
      ASSERT_EQ(frames.size(), 2u);
      EXPECT_EQ(frames[1]["id"], "clear");
      EXPECT_EQ(frames[1]["status"], 204);
    }
    // Keeping pushed keys would mean writing hub.json, so a file here would undo the clear.
    EXPECT_FALSE(std::filesystem::exists(config_path())) << "nothing wrote hub.json again";
    // The pushed key was not taken and the old one no longer counts.
    EXPECT_EQ(lan_get("/api/hub/status", "k-new").status, 401);
    EXPECT_EQ(lan_get("/api/hub/status", "k-owner").status, 401);
    EXPECT_EQ(hub_->stderr_text().find("hub: member keys pushed"), std::string::npos);

    if (relayed) {
      // Registered again: the relay reads hub.json again within 30 s and takes pushes.
      write_file(config_path(), hub_json("v-1", token));
      // Attempts made so far are counted out, so only a new connection ends the wait.
      const std::size_t connects = cloud.events_of("connect").size();
      ASSERT_TRUE(eventually([&] { return cloud.events_of("connect").size() > connects; }, 45s));
      // The fake's frame list runs on across connections: first hello, answer to the clear, second
      // hello.
      ASSERT_TRUE(eventually([&] { return cloud.hub_frames().size() == 3; }, 60s));  // the new hello
      ASSERT_TRUE(cloud.send(keys));
      ASSERT_TRUE(wait_log("hub: member keys pushed (1)"));
      EXPECT_TRUE(eventually([&] { return lan_get("/api/hub/status", "k-new").status == 200; }, 5s));
    }
    // Done by hand so that this pass's hub stops while its cloud is still there and the next pass
    // starts from nothing. With hub_ reset, the framework's own TearDown after the last pass finds
    // no process to stop.
    TearDown();
    hub_.reset();
  }
}

TEST_F(CloudLink, ClosedAndRefusedSessionsBackOff) {
  FakeCloud cloud({"--ws", "close"});
  ASSERT_TRUE(cloud.ready());
  start_registered();
  // Three connections give the two gaps measured below.
  ASSERT_TRUE(eventually([&] { return cloud.events_of("connect").size() >= 3; }, 15s));
  ASSERT_TRUE(wait_log("hub: relay socket closed; reconnecting"));
  auto connects = cloud.events_of("connect");
  // A clean end is followed by a new attempt after 1 s, every time.
  for (std::size_t i = 1; i < 3; ++i) {
    // The gap includes the short session itself as well as the 1 s wait, so the upper bound is
    // generous and the lower one allows a little timing error.
    const double gap = connects[i]["t"].get<double>() - connects[i - 1]["t"].get<double>();
    EXPECT_GE(gap, 0.9);
    EXPECT_LT(gap, 3.0);
  }

  // Switches the running fake from closing sessions to refusing them, so the same hub process goes
  // from clean ends to failures.
  ASSERT_EQ(cloud.control("/control/mode?ws=refuse").status, 200);
  // Connections so far are left out; index `before` is then the first attempt counted after the
  // switch.
  const std::size_t before = cloud.events_of("connect").size();
  // Four attempts are needed for three gaps. The waits add up to 2 + 4 + 8 = 14 s, well within the
  // 30 s allowed.
  ASSERT_TRUE(eventually([&] { return cloud.events_of("connect").size() >= before + 4; }, 30s));
  ASSERT_TRUE(wait_log("hub: relay socket failed after 0s: "));
  connects = cloud.events_of("connect");
  // After the first refusal the waits double: 2 s, 4 s, 8 s.
  const double first = connects[before + 1]["t"].get<double>() - connects[before]["t"].get<double>();
  const double second = connects[before + 2]["t"].get<double>() - connects[before + 1]["t"].get<double>();
  const double third = connects[before + 3]["t"].get<double>() - connects[before + 2]["t"].get<double>();
  // A tolerance of 0.8 s keeps the steps apart: 2 s reaches at most 2.8 s, while 4 s starts at 3.2
  // s.
  EXPECT_NEAR(first, 2.0, 0.8);
  EXPECT_NEAR(second, 4.0, 0.8);
  EXPECT_NEAR(third, 8.0, 0.8);
  expect_no_token_in_log();
}

// The fake accepts the websocket but sends nothing, so the connection looks open and only the
// hub's own silence limit can end it.
TEST_F(CloudLink, SilentCloudIsDroppedAfterTheSilenceLimit) {
  FakeCloud cloud({"--ws", "silent"});
  ASSERT_TRUE(cloud.ready());
  start_registered();
  ASSERT_TRUE(wait_log("hub: relay connected"));
  ASSERT_TRUE(wait_log(
      "hub: relay socket failed after 40s: relay went silent for 40s - treating the socket as dead and reconnecting",
      60s))
      << hub_->stderr_text();
  // Pings went out every 10 s until then.
  std::size_t pings = 0;
  // The hello is a frame too, so only exact ping texts are counted.
  for (const auto& e : cloud.events_of("frame")) pings += e["text"] == hub::relay_ping_text ? 1 : 0;
  // Pings at 10, 20 and 30 s; at 40 s the socket is dropped instead.
  EXPECT_EQ(pings, 3u);
  expect_no_token_in_log();
}

TEST_F(CloudLink, KeySyncAsksWithTheSignatureAndStoresTheAnswer) {
  // The same keys, in the same order, as hub_json writes, so the signature placed in the config
  // fits them.
  const std::vector<hub::MemberKey> held = {{"k-owner", "u1", "owner"}, {"k-monitor", "u4", "monitor"}};
  const std::string sig = hub::member_keys_signature(held);
  // With the websocket refused no keys can be pushed, so any change must come from the key call. A
  // 304 says that the held keys are current.
  FakeCloud cloud({"--ws", "refuse", "--keys-status", "304"});
  ASSERT_TRUE(cloud.ready());
  start(hub_json("v-1", token, sig));
  ASSERT_TRUE(wait_log("hub: key sync (boot) - unchanged"));
  const auto asked = cloud.events_of("keys");
  ASSERT_EQ(asked.size(), 1u);
  // The signature travels as an HTTP entity tag, hence the quotes around it.
  EXPECT_EQ(asked[0]["ifNoneMatch"], "\"" + sig + "\"");
  EXPECT_EQ(asked[0]["path"], std::string("/api/hub/keys?vid=v-1&device=") + std::string(hub_id) + "&t=tK%2B9%2Fx%3DQ");
  EXPECT_EQ(lan_get("/api/hub/status", "k-owner").status, 200);

  // An unknown key at the LAN door asks once; a second one within the minute does not.
  const std::string tag(64, 'e');
  // Changes what the fake answers from now on. Decoded, the tag is W/ followed by the quoted
  // signature; the hub must strip both the weak mark and the quotes. The extra member x in the
  // body must not spoil the reading.
  ASSERT_EQ(cloud
                .control("/control/keys?status=200&etag=W/%22" + tag + "%22&body=" +
                         hub::form_urlencode(R"({"keys":[{"key":"k-fresh","uid":"u5","role":"coowner"}],"x":1})"))
                .status,
            200);
  // The unknown key is refused at once and not held until the cloud answers; it works only after
  // the refresh that it sets off.
  EXPECT_EQ(lan_get("/api/hub/status", "k-fresh").status, 401);
  ASSERT_TRUE(wait_log("hub: an unknown key was presented - refreshing the member keys"));
  ASSERT_TRUE(wait_log("hub: key sync (an unknown key at the LAN door) - 1 member key(s)"));
  EXPECT_TRUE(eventually([&] { return lan_get("/api/hub/status", "k-fresh").status == 200; }, 5s));
  // Two checks in one: the old key was replaced, and presenting it is the second unknown key
  // within the minute.
  EXPECT_EQ(lan_get("/api/hub/status", "k-owner").status, 401);
  // Leaves time for a second key call to show up, if one were made.
  std::this_thread::sleep_for(2s);
  // The boot call and the one set off by k-fresh.
  EXPECT_EQ(cloud.events_of("keys").size(), 2u);
  EXPECT_EQ(stored_config()["member_keys_sig"], tag);  // the weak tag's signature
  EXPECT_EQ(stored_config()["member_keys"][0]["key"], "k-fresh");
  const std::string err = hub_->stderr_text();
  // First and last position are the same, so the line was logged exactly once.
  EXPECT_EQ(err.find("hub: an unknown key was presented"), err.rfind("hub: an unknown key was presented"));
}

TEST_F(CloudLink, RefusedKeyCallKeepsTheKeys) {
  // Both cloud paths are refused, which leaves the keys from hub.json as the only ones the hub can
  // use.
  FakeCloud cloud({"--ws", "refuse", "--keys-status", "401"});
  ASSERT_TRUE(cloud.ready());
  start_registered();
  ASSERT_TRUE(wait_log("hub: key sync failed (keeping previous keys, retrying in 60s): HTTP 401"));
  EXPECT_EQ(cloud.events_of("keys")[0]["ifNoneMatch"], nullptr);  // no signature held
  // A 401 from the cloud concerns the hub's own call and must not lock members out of the LAN.
  EXPECT_EQ(lan_get("/api/hub/status", "k-owner").status, 200);
  expect_no_token_in_log();
}

TEST_F(CloudLink, RefreshSendsTheKeyframeAtOnce) {
  FakeCloud cloud;
  ASSERT_TRUE(cloud.ready());
  start_registered();
  // No check-in has been made yet, so the first batch below can be put down to the refresh.
  EXPECT_TRUE(cloud.batches().empty());
  // 202 means accepted: the check-in is made afterwards, so the batch has to be waited for.
  EXPECT_EQ(lan_call("POST", "/api/hub/refresh", "k-owner").status, 202);
  ASSERT_TRUE(eventually([&] { return !cloud.batches().empty(); }, 60s)) << hub_->stderr_text();

  const json batch = cloud.batches()[0];
  // The anchor signature is 0 here because no answer has armed the watch; after arming, the same
  // parameter carries the cloud's value.
  EXPECT_EQ(batch["path"], std::string("/api/agent/batch?vid=v-1&device=") + std::string(hub_id) +
                               "&t=tK%2B9%2Fx%3DQ&anchorsig=0&relay=1&autoupd=1");
  const json& body = batch["body"];
  // Not known in advance, so its shape is checked first and the value is then placed into the
  // expected text.
  const std::string boot = body["boot"];
  ASSERT_EQ(boot.size(), 16u);
  EXPECT_EQ(boot.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(boot[12], '4');
  // Compares the raw body, not the parsed one, so member order and the absence of spaces count as
  // well.
  EXPECT_EQ(batch["raw"], R"({"agent":{"av":"0.3.61","tier":"hub"},"boot":")" + boot + R"(","items":[{"device":")" +
                              std::string(hub_id) +
                              R"(","event":"hub.status","params":{"anchorsig":"0","name":"Blue Moon",)"
                              R"("platform":"linux","ver":"0.3.61"}}],"kind":"keyframe","ok":[],"v":1})");
  expect_no_token_in_log();
}

TEST_F(CloudLink, AnAnswerWithoutOurRelaySocketMakesTheHubReconnect) {
  FakeCloud cloud;
  ASSERT_TRUE(cloud.ready());
  // Set before the hub starts, so that the first check-in already gets this answer. It claims that
  // the relay is down while the hub's socket is up.
  ASSERT_TRUE(cloud.answer_batches(200, R"({"autoUpdate":false,"heardAgo":2,"relayUp":false})"));
  start_registered();
  // Without a connected socket there would be nothing to drop, so the refresh waits for it.
  ASSERT_TRUE(wait_log("hub: relay connected", 30s));
  EXPECT_EQ(lan_call("POST", "/api/hub/refresh", "k-owner").status, 202);
  ASSERT_TRUE(wait_log("hub: the cloud holds no relay socket for us - dropping ours and reconnecting"));
  // The second connection shows that the hub really came back and did not only log it.
  ASSERT_TRUE(eventually([&] { return cloud.events_of("connect").size() >= 2; }, 60s)) << hub_->stderr_text();
  const std::string log = hub_->stderr_text();
  // Both lines come from the same answer: autoUpdate false gives this one, the presence of
  // heardAgo the next.
  EXPECT_NE(log.find("hub: automatic updates are OFF for this vessel"), std::string::npos) << log;
  EXPECT_NE(log.find("hub: the cloud understands heardAgoS - resent readings now carry their age"), std::string::npos);
}

TEST_F(CloudLink, CheckInAnswersArmTheWatchSyncKeysAndCarryCommands) {
  FakeCloud cloud({"--keys-status", "200", "--keys-body", R"({"keys":[{"key":"k-owner","uid":"u1","role":"owner"}]})"});
  ASSERT_TRUE(cloud.ready());
  // Matches no real signature of the keys that the fake serves, so the hub must see a change and
  // ask again.
  const std::string announced(64, 'b');
  // The keyframe's answer arms the watch, announces other keys and sends a command; the answer
  // to the heartbeat that follows disarms and repeats the command.
  ASSERT_TRUE(cloud.answer_batches(200, R"({"anchor":{"sig":7,"lat":51.5,"lon":-1.25,"radiusM":50},"keysSig":")" +
                                            announced + R"(","commands":[{"id":"c1","cmd":"reboot"}]})"));
  // Answers are used in order, so this one goes to the second batch. Signature 0 disarms.
  ASSERT_TRUE(cloud.answer_batches(200, R"({"anchor":{"sig":0},"commands":[{"id":"c1","cmd":"reboot"}]})"));
  json config = json::parse(hub_json("v-1", token));
  // The watch needs a position device for its heartbeat. Nothing in the test feeds this one, so
  // the later check asks only that fixValid is present, not for its value.
  config["gps"] = {{"kind", "nmea"}, {"host", "127.0.0.1"}, {"port", 9}, {"devId", "g1"}, {"enabled", true}};
  start(config.dump());
  // Waiting for the boot sync keeps it apart from the sync that the announced signature sets off.
  ASSERT_TRUE(wait_log("hub: key sync (boot) - 1 member key(s)"));
  EXPECT_EQ(lan_call("POST", "/api/hub/refresh", "k-owner").status, 202);

  // The answer gave radiusM 50 and no warning radius, which is logged as 0.
  ASSERT_TRUE(wait_log("watch: armed (sig 7, anchor radius 50m warn 0m)"));
  ASSERT_TRUE(wait_log("hub: unsupported cloud command 'reboot' (id c1) - acknowledging"));
  ASSERT_TRUE(wait_log("hub: key sync (signature changed) - 1 member key(s)"));
  // The heartbeat follows within its 5 s tick: one gps.heartbeat per position device.
  ASSERT_TRUE(wait_log("watch: disarmed by cloud config"));
  const auto batches = cloud.batches();
  // The disarm line comes from the second answer, so two batches exist by now; more may have
  // followed.
  ASSERT_GE(batches.size(), 2u);
  // Index 0 is the keyframe from the refresh and index 1 the heartbeat, sent as a delta.
  EXPECT_EQ(batches[1]["body"]["kind"], "delta");
  // The hub repeats the signature it was armed with, in the query and again in the item, which
  // tells the cloud which anchor it is watching.
  EXPECT_EQ(testing_support::batch_query_value(batches[1], "anchorsig"), "7");
  ASSERT_EQ(batches[1]["body"]["items"].size(), 1u);
  const json& beat = batches[1]["body"]["items"][0];
  EXPECT_EQ(beat["device"], "g1");
  EXPECT_EQ(beat["event"], "gps.heartbeat");
  EXPECT_EQ(beat["params"]["anchorsig"], "7");
  EXPECT_TRUE(beat["params"].contains("fixValid"));

  // The next check-in acknowledges the command; its repeat was not handled again.
  std::this_thread::sleep_for(5500ms);  // a refresh within 5 s of the last one is coalesced
  EXPECT_EQ(lan_call("POST", "/api/hub/refresh", "k-owner").status, 202);
  ASSERT_TRUE(eventually(
      [&] {
        // Searches all batches because heartbeats or other check-ins may lie between, and takes
        // only a keyframe.
        for (const auto& b : cloud.batches()) {
          if (b["body"]["kind"] == "keyframe" && testing_support::batch_query_value(b, "ack") == "c1") return true;
        }
        return false;
      },
      15s))
      << hub_->stderr_text();
  const std::string log = hub_->stderr_text();
  // The command arrived in two answers under one id but was logged once, so the repeat was
  // recognised by its id.
  EXPECT_EQ(log.find("(id c1)"), log.rfind("(id c1)")) << log;
  expect_no_token_in_log();
}

// A release host that takes connections and never answers, until it is closed (which resets the
// connections it never took).
class SilentReleaseHost {
 public:
  SilentReleaseHost() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(testing_support::release_host_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Listening without accepting is enough: the kernel completes the handshakes and queues up to
    // the backlog, so the client connects, sends its request and waits. A failed socket or bind
    // leaves this false, and the test checks it first.
    listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 16) == 0;
  }
  ~SilentReleaseHost() { close(); }
  bool listening() const { return listening_; }
  void close() {
    // Sets the descriptor to -1 as it closes it, so the destructor does nothing after an explicit
    // close and cannot close a number that has since been reused.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  // Set by the member initialiser, so the socket already exists when the constructor body binds
  // it.
  int fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool listening_ = false;
};

// A cloud self_update runs as a task of its own: while its release host says nothing, the
// check-in whose answer carried it goes on, and the command is acknowledged once the install has
// failed.
TEST_F(CloudLink, ACloudSelfUpdateNeverHoldsUpTheCheckIn) {
  // Listens before the hub starts, so the download hangs instead of being refused, which would end
  // the install too early.
  SilentReleaseHost release_host;
  ASSERT_TRUE(release_host.listening());
  FakeCloud cloud;
  ASSERT_TRUE(cloud.ready());
  ASSERT_TRUE(cloud.answer_batches(200, R"({"commands":[{"id":"u1","cmd":"self_update"}]})"));
  start_registered();
  EXPECT_EQ(lan_call("POST", "/api/hub/refresh", "k-owner").status, 202);
  ASSERT_TRUE(wait_log("hub: cloud self-update command received (id u1)")) << hub_->stderr_text();

  // The install waits on the release host for up to its 20 s request limit; the check-in does not.
  std::this_thread::sleep_for(5500ms);  // a refresh within 5 s of the last one is coalesced
  EXPECT_EQ(lan_call("POST", "/api/hub/refresh", "k-owner").status, 202);
  // The second batch must arrive while the install is still stuck.
  EXPECT_TRUE(eventually([&] { return cloud.batches().size() >= 2; }, 60s)) << hub_->stderr_text();
  // Confirms that the install had not ended yet; otherwise the second check-in would prove nothing
  // about running side by side.
  EXPECT_EQ(hub_->stderr_text().find("hub: cloud self-update failed"), std::string::npos);

  // Resets the waiting connection, so the fetch fails now rather than at its time limit.
  release_host.close();
  ASSERT_TRUE(wait_log("hub: cloud self-update failed: could not fetch checksums: ")) << hub_->stderr_text();
  ASSERT_TRUE(wait_log("; acknowledging"));
  // Again past the 5 s window, so the next refresh makes a check-in of its own that can carry the
  // acknowledgement.
  std::this_thread::sleep_for(5500ms);
  EXPECT_EQ(lan_call("POST", "/api/hub/refresh", "k-owner").status, 202);
  ASSERT_TRUE(eventually(
      [&] {
        for (const auto& b : cloud.batches()) {
          // A failed install is acknowledged too, under the command's id, and any kind of batch
          // may carry it.
          if (testing_support::batch_query_value(b, "ack") == "u1") return true;
        }
        return false;
      },
      15s))
      << hub_->stderr_text();
}

}  // namespace
