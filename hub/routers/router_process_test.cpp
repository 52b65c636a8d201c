// The real ovik-hub polling its managed routers in the test's own network namespace: fake
// Cradlepoint and Peplink routers on loopback, the router list, the status view and the live
// position fed by a router's GPS.

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hub/core/hub_config.hpp"
#include "testing/fake_router.hpp"
#include "testing/hub_process.hpp"
#include "testing/loopback_http.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::ChildProcess;
using testing_support::FakeRouter;
using testing_support::hub_port;
using testing_support::keyed_api_call;
using testing_support::TempDir;

// The saved config ties each key to a role: this one reads the views, while a router command with
// a stricter gate needs the owner's.
constexpr std::string_view monitor_key = "k-monitor-0123456789";
constexpr std::string_view owner_key = "k-owner-0123456789";
// On any port but 443 the hub speaks plain HTTP to a Cradlepoint, so the fake serves this port
// without TLS.
constexpr std::uint16_t cradlepoint_port = 18280;

// A modem in LTE mode whose state is connected is what the hub shows as uplink `lte`; the product
// name becomes the probe's model.
const json cradlepoint_data = json::parse(R"({
  "/api/status/wan/devices": {"mdm-1": {"diagnostics": {"MDN": "1", "MODEMSYSMODE": "LTE", "RSSI": -70},
                                        "status": {"connection_state": "connected"}}},
  "/api/status/product_info": {"product_name": "IBR900"},
  "/api/config/system/gps/enabled": true,
  "/api/status/gps": {"fix": {"lat": 59.9127, "lng": 10.7461, "accuracy": 4}}
})");

// An ethernet link with a green LED is shown as `wired`. No position is given here, so the live
// position can only come from Mast.
const json peplink_data = json::parse(R"({
  "/api/status.wan.connection": {"order": [1], "1": {"name": "WAN", "type": "ethernet", "statusLed": "green",
                                                     "message": "Connected", "ip": "192.168.1.5"}},
  "/api/status.system.info": {"device": {"productName": "Balance 20X", "firmwareVersion": "8.4.1"}}
})");

// Runs each test against a fresh hub process that polls two fakes. Mast has an agent token and
// GPS, Bow has neither, so one poll round covers both sides of those settings.
class PollingHub : public ::testing::Test {
 protected:
  // The order matters: the fakes get their answers and the config is on disk before the hub
  // starts, since it reads and polls on its own from then on. A failed ASSERT here keeps the test
  // body from running.
  void SetUp() override {
    cradlepoint_.setup({{"data", cradlepoint_data}});
    peplink_.setup({{"data", peplink_data}});
    hub::HubConfig config;
    config.member_keys = {{std::string(monitor_key), "u-monitor", "monitor"},
                          {std::string(owner_key), "u-owner", "owner"}};
    hub::RouterConfig mast;
    mast.id = "r1";
    mast.vendor = "cradlepoint";
    mast.name = "Mast";
    mast.host = "127.0.0.1";
    mast.port = cradlepoint_port;
    mast.password = "secret";
    mast.agentToken = "agent-secret-token";
    mast.gpsEnabled = true;
    mast.gpsDevId = "ovi_gps_r1";
    hub::RouterConfig bow;
    bow.id = "r2";
    bow.vendor = "peplink";
    bow.name = "Bow";
    bow.host = "127.0.0.1";
    // The fake picks this port itself, so it is known only at run time; Peplink is spoken to over
    // HTTPS on any port but 80.
    bow.port = peplink_.https_port();
    bow.password = "secret";
    config.routers = {mast, bow};
    ASSERT_TRUE(hub::save_hub_config(state_.path(), config));
    hub_ = std::make_unique<ChildProcess>(testing_support::hub_binary(), testing_support::hub_options(state_.path()));
    ASSERT_TRUE(testing_support::hub_ready(*hub_));
  }

  // A wrong status is only an EXPECT, because ASSERT cannot be used in a function that returns a
  // value. A body that is not JSON comes back as a discarded value instead of throwing here.
  json routers() {
    const auto reply = keyed_api_call(hub_port, "GET", "/api/hub/routers", monitor_key);
    EXPECT_EQ(reply.status, 200) << reply.body << hub_->stderr_text();
    return json::parse(reply.body, nullptr, false);
  }

  // Members are destroyed in reverse order, so the hub's process object goes first, then its state
  // directory, then the fakes it polls.
  FakeRouter cradlepoint_{"cradlepoint", 0, cradlepoint_port};
  FakeRouter peplink_{"peplink"};
  TempDir state_;
  std::unique_ptr<ChildProcess> hub_;
};

TEST_F(PollingHub, ShowsEachRoutersStateAndLogsWhatChanged) {
  ASSERT_TRUE(hub_->wait_for_stderr("routers: 127.0.0.1 'Mast' - uplink lte up", 60s)) << hub_->stderr_text();
  ASSERT_TRUE(hub_->wait_for_stderr(
      "routers: 127.0.0.1 'Bow' - no agent token; status is local only until the app enrolls it", 20s))
      << hub_->stderr_text();

  // The readings are stored after the log lines: wait until both are shown.
  json list;
  // At most 100 tries with 100 ms between them, so about ten seconds plus the time of the calls.
  for (int i = 0; i < 100; ++i) {
    list = routers();
    // The size is tested first: indexing a non-const json array past its end would add null
    // elements to it.
    if (list["routers"].size() == 2 && list["routers"][0].contains("state") && list["routers"][1].contains("state")) {
      break;
    }
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(list["routers"].size(), 2u) << list.dump();
  const auto& mast = list["routers"][0];
  EXPECT_EQ(mast["id"], "r1");
  EXPECT_EQ(mast["hasPassword"], true);
  EXPECT_EQ(mast["agentEnrolled"], true);
  // The config names no user for Mast, so this is the default.
  EXPECT_EQ(mast["username"], "admin");
  EXPECT_EQ(mast["gpsSupported"], "yes");
  EXPECT_EQ(mast["state"]["probe"]["model"], "IBR900");
  EXPECT_EQ(mast["state"]["wan"]["wan"], "lte");
  EXPECT_EQ(mast["state"]["gpsFixOk"], true);
  const auto& bow = list["routers"][1];
  EXPECT_EQ(bow["agentEnrolled"], false);
  EXPECT_EQ(bow["state"]["probe"]["model"], "Balance 20X");
  EXPECT_EQ(bow["state"]["wan"]["wan"], "wired");

  const auto status = keyed_api_call(hub_port, "GET", "/api/hub/status", monitor_key);
  ASSERT_EQ(status.status, 200);
  const auto shown = json::parse(status.body);
  EXPECT_EQ(shown["routers"], list["routers"]) << "the status view shows the same routers";
  // One search covers both kinds of secret, since the agent token contains the word `secret` too.
  for (const auto& body : {status.body, keyed_api_call(hub_port, "GET", "/api/hub/routers", monitor_key).body}) {
    EXPECT_EQ(body.find("secret"), std::string::npos) << "no password or token is ever shown: " << body;
  }

  // The router's fix went through the anchor watch.
  const auto live = keyed_api_call(hub_port, "GET", "/api/hub/gps/live", monitor_key);
  ASSERT_EQ(live.status, 200) << live.body;
  const auto fix = json::parse(live.body);
  EXPECT_EQ(fix["fix"]["devId"], "ovi_gps_r1") << live.body;
  EXPECT_NEAR(fix["fix"]["lat"].get<double>(), 59.9127, 1e-6);

  // Each line once.
  const auto log = hub_->stderr_text();
  // The first and last match being the same place means one occurrence. Two misses would be equal
  // as well, but the waits at the top have already seen both lines.
  EXPECT_EQ(log.find("no agent token"), log.rfind("no agent token"));
  EXPECT_EQ(log.find("uplink lte up"), log.rfind("uplink lte up"));
}

// A router whose accuracy is not a finite number says nothing trustworthy of where the boat is: the
// live position carries its fix as one the watch did not trust, without an accuracy.
TEST_F(PollingHub, ARouterFixOfUnboundedAccuracyIsPublishedAsNotTrusted) {
  // The latitude differs from the fixture's 59.9127 so that this fix can be told from one the hub
  // recorded before the answers were swapped. The accuracy is a string because JSON has no literal
  // for infinity.
  json data = cradlepoint_data;
  data["/api/status/gps"]["fix"]["accuracy"] = "inf";
  data["/api/status/gps"]["fix"]["lat"] = 59.9;
  cradlepoint_.setup({{"data", data}});
  // Each long poll is answered by the next fix the hub records (and keeps the router polled fast).
  json live;
  // Passing back the last `seq` makes each request wait for something newer; zero takes whatever
  // is there first.
  std::uint64_t seq = 0;
  const auto until = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < until) {
    const auto reply =
        keyed_api_call(hub_port, "GET", "/api/hub/gps/live?since=" + std::to_string(seq) + "&wait=25", monitor_key);
    ASSERT_EQ(reply.status, 200) << reply.body;
    live = json::parse(reply.body);
    seq = live["seq"].get<std::uint64_t>();
    if (live["fix"].is_object() && live["fix"]["lat"] == 59.9) break;
  }
  // The loop may also end at its deadline, possibly with no fix at all, so this is checked before
  // the members are read.
  ASSERT_TRUE(live["fix"].is_object()) << live.dump() << hub_->stderr_text();
  EXPECT_EQ(live["fix"]["lat"], 59.9) << live.dump();
  EXPECT_EQ(live["unreliable"], true) << live.dump();
  // An absent `acc` passes as well as a written null, since indexing a missing member of a
  // non-const object yields null.
  EXPECT_TRUE(live["fix"]["acc"].is_null()) << live.dump();
}

// The same command is sent with both keys: the monitor is refused with a reason, the owner gets
// the fresh state, without the password or token.
TEST_F(PollingHub, RouterCommandsAreServedWithTheirOwnGates) {
  const auto refused =
      keyed_api_call(hub_port, "POST", "/api/hub/routers", monitor_key, R"({"action":"refresh","id":"r1"})");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, R"({"error":"reading a router needs control access or above"})");
  const auto refreshed =
      keyed_api_call(hub_port, "POST", "/api/hub/routers", owner_key, R"({"action":"refresh","id":"r1"})");
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  EXPECT_EQ(json::parse(refreshed.body)["state"]["probe"]["model"], "IBR900");
  EXPECT_EQ(refreshed.body.find("secret"), std::string::npos);
}

}  // namespace
