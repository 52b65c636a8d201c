// The dispatcher's hub endpoints called directly, as a relayed call reaches them: any method and
// path text and the role from the call frame, over a context with an injected wall clock.

#include <future>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "hub/api/dispatcher.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/run/context_build.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace {

namespace asio = boost::asio;

// Calls the dispatcher without a server or a socket. All calls of a test share one context and one
// clock, so what a call leaves behind, such as a lease or a pending wake, is seen by the next.
// `state_` must stay declared before `ctx_`, whose construction uses its path.
class Dispatcher : public ::testing::Test {
 protected:
  Dispatcher() : ctx_(build_hub_context(state_.path(), "https://cloud.invalid")) {
    // The clock reads `now_` through `this` at each call, so a test moves time by changing that
    // field and never has to sleep.
    ctx_->wall_now = [this] { return now_; };
  }

  // Runs one call to its end on an io_context of its own. The lambda may capture by reference
  // because io.run() returns before this frame ends. By then the future is ready, so get() does
  // not block; it rethrows whatever the coroutine threw.
  ApiReply call(std::string_view role, std::string method, std::string path, std::string body = {}) {
    asio::io_context io;
    const MemberIdentity member{"u", std::string(role)};
    auto done = asio::co_spawn(
        io,
        [&]() -> asio::awaitable<ApiReply> {
          co_return co_await dispatch_hub_endpoint(*ctx_, member, method, path, body);
        },
        asio::use_future);
    io.run();
    return done.get();
  }

  testing_support::TempDir state_;
  std::shared_ptr<HubContext> ctx_;
  std::int64_t now_ = 1'700'000'000'000;
};

// The owner makes the calls, so no role gate can be the cause of a refusal. Letter case, a
// trailing slash and a query string each break the match, and a known path with the wrong method
// gives 404, not 405.
TEST_F(Dispatcher, MatchesMethodAndWholePathExactly) {
  for (auto [method, path] : {std::pair{"get", "/api/hub/status"},
                              {"GET", "/api/hub/status/"},
                              {"POST", "/api/hub/status"},
                              {"GET", "/api/hub/status?x=1"},
                              {"PUT", "/api/hub/config"},
                              {"GET", "/api/hub/nothing"}}) {
    const auto reply = call("owner", method, path);
    EXPECT_EQ(reply.status, 404) << method << " " << path;
    EXPECT_EQ(reply.body, R"({"error":"no such hub endpoint"})");
  }
  EXPECT_EQ(call("owner", "GET", "/api/hub/status").status, 200);
  // No log file in this process: both members are empty texts.
  EXPECT_EQ(call("control", "GET", "/api/hub/logs").body, R"({"lines":"","path":""})");
}

TEST_F(Dispatcher, GatesComeBeforeTheBody) {
  // 403 means the gate stopped the call, 422 that it passed and the body was then refused, and 200
  // that the route ignores its body. "Owner" and "Monitor" are refused because role names are
  // compared with their letter case.
  struct Case {
    std::string_view role, method, path;
    std::uint16_t status;
  } cases[] = {
      {"Owner", "POST", "/api/hub/config", 403},
      {"coowner", "POST", "/api/hub/config", 422},
      {"admin", "POST", "/api/hub/token", 403},
      {"monitor", "POST", "/api/hub/clear", 403},
      {"control", "POST", "/api/hub/update", 403},
      {"monitor", "GET", "/api/hub/logs", 403},
      {"admin", "GET", "/api/hub/logs", 200},
      {"stranger", "POST", "/api/hub/refresh", 403},
      {"", "POST", "/api/hub/watch", 403},
      // Every member may read the status, a quiet monitor too; a role the hub does not know is no
      // member.
      {"monitor", "GET", "/api/hub/status", 200},
      {"monitor_quiet", "GET", "/api/hub/status", 200},
      {"stranger", "GET", "/api/hub/status", 403},
      {"none", "GET", "/api/hub/status", 403},
      {"", "GET", "/api/hub/status", 403},
      {"Monitor", "GET", "/api/hub/status", 403},
  };
  for (const auto& c : cases) {
    // The body would be refused: a refused caller never has it read.
    const auto reply = call(c.role, std::string(c.method), std::string(c.path), "not json");
    EXPECT_EQ(reply.status, c.status) << c.role << " " << c.path << " " << reply.body;
  }
  // The refusal text is the sentence from the route's row, so rewording a row changes what clients
  // see.
  EXPECT_EQ(call("stranger", "POST", "/api/hub/refresh", "x").body,
            R"({"error":"asking the hub to check in needs a member of this vessel"})");
  EXPECT_EQ(call("nobody", "GET", "/api/hub/status").body,
            R"({"error":"reading the hub's status needs a member of this vessel"})");
}

TEST_F(Dispatcher, DeviceGatesComeBeforeTheBodyAndRouterGatesGoByTheAction) {
  // On the routers route the required role depends on the action in the body. Even a stranger
  // therefore gets 422 for unreadable text, and only a readable action leads to 403. " Read " is
  // matched as "read" despite the blanks and the capital. The 404 for "refresh" shows that control
  // access passed the gate and that router r1 was then not found.
  struct Case {
    std::string_view role, method, path, body;
    std::uint16_t status;
    std::string_view error;  // the 403 sentence, when refused
  } cases[] = {
      {"monitor", "POST", "/api/hub/linktap/valve", "not json", 403,
       "controlling a valve needs control access or above"},
      {"control", "POST", "/api/hub/linktap/valve", "not json", 422, ""},
      {"control", "POST", "/api/hub/gps", "not json", 403, "configuring the GPS source needs a co-owner or the owner"},
      {"monitor", "POST", "/api/hub/gps/discover", "", 403, "finding a GPS source needs control access or above"},
      {"control", "POST", "/api/hub/sensors", "not json", 403, "wiring a sensor needs a co-owner or the owner"},
      {"coowner", "POST", "/api/hub/sensors", "not json", 422, ""},
      {"monitor_quiet", "GET", "/api/hub/sensors", "", 200, ""},
      {"monitor_quiet", "GET", "/api/hub/routers", "", 200, ""},
      {"stranger", "GET", "/api/hub/sensors", "", 403, "listing the sensors needs a member of this vessel"},
      {"none", "GET", "/api/hub/routers", "", 403, "listing the routers needs a member of this vessel"},
      // The router gate needs the body read first: a body that cannot be read is refused as such.
      {"stranger", "POST", "/api/hub/routers", "not json", 422, ""},
      {"monitor", "POST", "/api/hub/routers", R"({"action":" Read ","id":"r1"})", 403,
       "reading a router needs control access or above"},
      {"control", "POST", "/api/hub/routers", R"({"action":"remove","id":"r1"})", 403,
       "managing a router needs a co-owner or the owner"},
      {"control", "POST", "/api/hub/routers", R"({"action":"refresh","id":"r1"})", 404, ""},
  };
  for (const auto& c : cases) {
    const auto reply = call(c.role, std::string(c.method), std::string(c.path), std::string(c.body));
    EXPECT_EQ(reply.status, c.status) << c.role << " " << c.path << " " << c.body << " " << reply.body;
    // An empty `error` marks a case whose text is not checked, since only the refusals by role
    // have a fixed sentence here.
    if (!c.error.empty()) {
      EXPECT_EQ(nlohmann::json::parse(reply.body)["error"], c.error) << c.role << " " << c.path;
    }
  }
}

TEST_F(Dispatcher, RefreshWakesTheCheckInAtMostOnceInFiveSeconds) {
  (void)ctx_->checkin_wake.try_take();  // drain anything from the build
  EXPECT_EQ(call("monitor", "POST", "/api/hub/refresh").body, R"({"coalesced":false,"ok":true})");
  // Taking the wake also clears it, so the later check that none is there speaks for the second
  // call alone.
  EXPECT_TRUE(ctx_->checkin_wake.try_take());
  EXPECT_EQ(ctx_->checkin_requested_ms, now_);
  // The clock stands at 4999 ms after the accepted call. One more millisecond makes it 5000, and
  // the next call is accepted although a coalesced one came just before: a coalesced call does not
  // restart the window.
  now_ += 4'999;
  const auto coalesced = call("monitor", "POST", "/api/hub/refresh");
  EXPECT_EQ(coalesced.status, 202);
  EXPECT_EQ(coalesced.body, R"({"coalesced":true,"ok":true})");
  EXPECT_FALSE(ctx_->checkin_wake.try_take());
  now_ += 1;
  EXPECT_EQ(call("monitor", "POST", "/api/hub/refresh").body, R"({"coalesced":false,"ok":true})");
  EXPECT_TRUE(ctx_->checkin_wake.try_take());
}

TEST_F(Dispatcher, WatchLeaseStartsOnceAndOnlyLengthens) {
  (void)ctx_->checkin_wake.try_take();
  auto reply = call("monitor", "POST", "/api/hub/watch");
  ASSERT_EQ(reply.status, 200);
  // Without a body the lease is 120 s. The doubled braces are fmt's way of writing a literal
  // brace.
  EXPECT_EQ(reply.body, fmt::format(R"({{"leaseUntil":{},"ok":true}})", now_ + 120'000));
  // Starting a lease must set all four wakes. Each is consumed here, so a later one could only
  // come from a later call.
  for (Notify* wake : {&ctx_->checkin_wake, &ctx_->gps_wake, &ctx_->router_wake, &ctx_->linktap_wake}) {
    EXPECT_TRUE(wake->try_take());
  }
  now_ += 10'000;
  // With the start at 0, the clock is at 10 s and the new lease would end at 40 s, while the
  // running one ends at 120 s and stays.
  reply = call("owner", "POST", "/api/hub/watch", R"({"leaseSec":5})");  // 30 s: earlier than the running end
  EXPECT_EQ(reply.body, fmt::format(R"({{"leaseUntil":{},"ok":true}})", now_ - 10'000 + 120'000));
  // null counts as a length not given: 10 s plus the default 120 s gives 130 s, which is later
  // than 120 s and so replaces it.
  reply = call("owner", "POST", "/api/hub/watch", R"({"leaseSec":null})");  // 120 s: lengthens
  EXPECT_EQ(reply.body, fmt::format(R"({{"leaseUntil":{},"ok":true}})", now_ + 120'000));
  EXPECT_FALSE(ctx_->gps_wake.try_take());  // a running lease wakes nothing
  EXPECT_EQ(call("owner", "POST", "/api/hub/watch", "x").status, 422);
}

TEST_F(Dispatcher, WebAppTurnedBackOnIsLookedUpAgain) {
  // Installed while the hub runs with the web UI off.
  ASSERT_EQ(call("owner", "POST", "/api/hub/config", R"({"webUiEnabled":false})").status, 200);
  EXPECT_TRUE(ctx_->web_ui_disabled.load());
  // `web/current` holds the name of the version, and the folder of that name holds its index.html.
  testing_support::write_file(state_ / "web/current", "1.0.0");
  testing_support::write_file(state_ / "web/1.0.0/index.html", "<head></head>");
  // Installing files changes nothing in the context by itself; the lookup happens when the switch
  // is turned on below.
  EXPECT_FALSE(ctx_->web_version.unshared());
  ASSERT_EQ(call("owner", "POST", "/api/hub/config", R"({"webUiEnabled":true})").status, 200);
  EXPECT_FALSE(ctx_->web_ui_disabled.load());
  ASSERT_TRUE(ctx_->web_version.unshared());
  EXPECT_EQ(ctx_->web_version.unshared()->version, "1.0.0");
  // Off again forgets it.
  ASSERT_EQ(call("owner", "POST", "/api/hub/config", R"({"webUiEnabled":false})").status, 200);
  EXPECT_FALSE(ctx_->web_version.unshared());
}

TEST_F(Dispatcher, NoncePingReachesTheContextEvenWhenTheSaveFails) {
  // A folder where the save's temporary file must go: the save fails, even for root.
  std::filesystem::create_directories(state_ / "Saltwhistler/hub.json.tmp/x");
  const auto failed = call("owner", "POST", "/api/hub/config", R"({"noncePingSecs":120})");
  EXPECT_EQ(failed.status, 500) << failed.body;
  // The context takes the new value although the save failed, so the running hub already uses 120
  // while no hub.json exists. A caller that gets 500 must not conclude that nothing changed.
  EXPECT_EQ(ctx_->nonce_ping_secs.load(), 120u);
  EXPECT_FALSE(std::filesystem::exists(hub_config_path(state_.path())));

  std::filesystem::remove_all(state_ / "Saltwhistler/hub.json.tmp");
  ASSERT_EQ(call("owner", "POST", "/api/hub/config", R"({"noncePingSecs":300})").status, 200);
  EXPECT_EQ(ctx_->nonce_ping_secs.load(), 300u);
  // Loaded anew from disk, which shows that the value reached the file as well as the context.
  EXPECT_EQ(load_hub_config(state_.path()).nonce_ping_secs, 300u);
  // A request without it leaves the context's copy alone.
  ASSERT_EQ(call("owner", "POST", "/api/hub/config", R"({"name":"x"})").status, 200);
  EXPECT_EQ(ctx_->nonce_ping_secs.load(), 300u);
}

TEST_F(Dispatcher, ClearEmptiesTheKeysAndResetsTheKeySync) {
  // The key and the sync fields start from values that differ from those expected after the clear,
  // so each check below fails if its reset is dropped.
  ctx_->member_keys.unshared() = {{"k", "u", "owner"}};
  ctx_->key_sync.unshared().last_unknown_key_refresh_ms = 5;
  ctx_->key_sync.unshared().pending = KeySyncReason::none;
  HubConfig config;
  config.token = "t";
  // Gives the clear a file to remove; without it the check that the file is gone would prove
  // nothing.
  ASSERT_TRUE(save_hub_config(state_.path(), config));
  const auto reply = call("coowner", "POST", "/api/hub/clear");
  EXPECT_EQ(reply.status, 204);
  EXPECT_EQ(reply.body, "");
  EXPECT_FALSE(std::filesystem::exists(hub_config_path(state_.path())));
  EXPECT_TRUE(ctx_->member_keys.unshared().empty());
  const auto& sync = ctx_->key_sync.unshared();
  EXPECT_EQ(sync.signature, std::nullopt);
  // The last sync is set to the current time and not to 0, while the time of the last refresh for
  // an unknown key does go back to 0.
  EXPECT_EQ(sync.last_sync_ms, now_);
  EXPECT_EQ(sync.last_unknown_key_refresh_ms, 0);
  EXPECT_EQ(sync.pending, KeySyncReason::boot);
  // The hub runs on: the status shows the defaults.
  const auto status = nlohmann::json::parse(call("monitor", "GET", "/api/hub/status").body);
  EXPECT_EQ(status["registered"], false);
  EXPECT_EQ(status["keysSynced"], 0);
}

TEST_F(Dispatcher, StatusShowsTheRunningHub) {
  ctx_->update_available.unshared() = "0.3.62";
  RouterConfig router;
  router.id = "r1";
  router.vendor = "peplink";
  HubConfig config;
  config.routers = {router};
  // The status joins two sources: the routers configured in the saved file and the readings held
  // in the context. "r1" is in both, "gone" only in the readings.
  ASSERT_TRUE(save_hub_config(state_.path(), config));
  RouterReading reading;
  reading.atMs = 42;
  ctx_->router_readings.unshared() = {{"r1", reading}, {"gone", reading}};
  SensorJobStatus a, b;
  // Job a was added at 1000 ms and b at 2000 ms. The map holds a first, so the expected order b, a
  // can only come from sorting by time.
  a.id = "a";
  a.added_at_ms = 1000;
  b.id = "b";
  b.added_at_ms = 2000;
  ctx_->live_sensor_jobs.unshared() = {{"a", a}, {"b", b}};
  const auto status = nlohmann::json::parse(call("monitor", "GET", "/api/hub/status").body);
  EXPECT_EQ(status["updateAvailable"], "0.3.62");
  ASSERT_EQ(status["routers"].size(), 1u);  // a reading of a router no longer configured is not shown
  EXPECT_EQ(status["routers"][0]["state"]["atMs"], 42);
  EXPECT_EQ(status["sensors"][0]["id"], "b");  // newest first
  EXPECT_EQ(status["sensors"][1]["id"], "a");
}

}  // namespace
}  // namespace hub
