// The watch heartbeat's passes against the fake cloud on loopback in the test's own network
// namespace, with the hub's wall clock set by hand.

#include "hub/position/watch_heartbeat.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hub/position/anchor_judgement.hpp"
#include "hub/position/anchor_settings.hpp"
#include "testing/cloud_test_hub.hpp"

namespace hub {
namespace {

using cloud_test::CloudTestHub;
using cloud_test::T0;
using nlohmann::json;
using testing_support::FakeCloud;

class WatchHeartbeat : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cloud.ready());
    auto config = cloud_test::registered_config();
    config.gps = GpsConfig{"nmea-tcp", "10.77.0.5", 10110, "", "", "g1", true, ""};
    hub.save(config);
  }

  void arm(const char* anchor) {
    hub.ctx->live.unshared().position.watch_settings = parse_anchor_settings(json::parse(anchor)).settings;
  }
  // One pass at `at_s` seconds after T0; the log meanwhile.
  std::string pass_at(std::int64_t at_s) {
    hub.now_ms = T0 + at_s * 1000;
    ::testing::internal::CaptureStderr();
    hub.run(heartbeat_pass(*hub.ctx, state, hub.ctx->http));
    return ::testing::internal::GetCapturedStderr();
  }
  std::size_t posts() { return cloud.batches().size(); }
  // A fix of g1 `metres` north of the anchor point, judged as the position poll judges it.
  void judge(double metres, double acc) {
    auto& position = hub.ctx->live.unshared().position;
    NmeaFix fix;
    fix.lat = 51.5 + metres * 180.0 / (M_PI * 6'371'000.0);
    fix.lon = -1.25;
    fix.acc = acc;
    judge_anchor_fix(position.watch_states["g1"], position.watch_settings, {fix, 0}, hub.now_ms, false);
  }

  FakeCloud cloud;
  CloudTestHub hub;
  HeartbeatState state;
};

TEST_F(WatchHeartbeat, ArmingSendsAtOnceThenEveryFiveMinutesOfSilence) {
  arm(R"({"sig":7,"lat":51.5,"lon":-1.25,"radiusM":50})");
  pass_at(0);
  const auto batches = cloud.batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0]["body"]["kind"], "delta");
  EXPECT_FALSE(batches[0]["body"].contains("seq"));
  EXPECT_EQ(testing_support::batch_query_value(batches[0], "anchorsig"), "7");
  // No fix yet: only the common tail after fixValid and unreliable.
  EXPECT_EQ(batches[0]["body"]["items"],
            json::parse(R"([{"device":"g1","event":"gps.heartbeat",)"
                        R"("params":{"anchorsig":"7","fixValid":"0","streak":"0","unreliable":"1"}}])"));
  EXPECT_EQ(hub.ctx->live.unshared().position.watch_states.at("g1").sig, 7u);

  pass_at(299);
  EXPECT_EQ(posts(), 1u);
  // A check-in accepted meanwhile counts as contact: the next heartbeat waits 300 s from it.
  hub.ctx->last_cloud_contact_ms = T0 + 200'000;
  pass_at(300);
  pass_at(499);
  EXPECT_EQ(posts(), 1u);
  pass_at(500);
  EXPECT_EQ(posts(), 2u);

  // New settings go out at once.
  arm(R"({"sig":8,"lat":51.5,"lon":-1.25,"radiusM":60})");
  pass_at(505);
  EXPECT_EQ(posts(), 3u);
  EXPECT_EQ(cloud.batches()[2]["body"]["items"][0]["params"]["anchorsig"], "8");
}

TEST_F(WatchHeartbeat, ADraggingDeviceShortensTheSpacing) {
  arm(R"({"sig":7,"lat":51.5,"lon":-1.25,"radiusM":50})");
  pass_at(0);
  judge(52, 5);  // outside, but within its accuracy: not dragging yet
  pass_at(60);
  EXPECT_EQ(posts(), 1u);
  judge(53, 5);  // the second outside in a row
  pass_at(65);   // 65 s since the last contact, at 0
  EXPECT_EQ(posts(), 2u);
  EXPECT_EQ(cloud.batches()[1]["body"]["items"][0]["params"]["streak"], "2");

  // One fix beyond the radius by more than its accuracy drags at once, with a streak of 1.
  arm(R"({"sig":8,"lat":51.5,"lon":-1.25,"radiusM":50})");
  pass_at(66);
  EXPECT_EQ(posts(), 3u);
  judge(60, 5);
  pass_at(125);
  EXPECT_EQ(posts(), 3u);
  pass_at(126);
  EXPECT_EQ(posts(), 4u);
  EXPECT_EQ(cloud.batches()[3]["body"]["items"][0]["params"]["streak"], "1");
}

TEST_F(WatchHeartbeat, NothingIsSentWithoutAnArmedAnchorOrADevice) {
  arm(R"({"sig":9,"zoneCy":51.5,"zoneCx":-1.25,"zoneR":200})");
  pass_at(0);
  EXPECT_EQ(posts(), 0u);

  auto config = cloud_test::registered_config();  // no position source
  hub.save(config);
  arm(R"({"sig":7,"lat":51.5,"lon":-1.25,"radiusM":50})");
  pass_at(5);
  EXPECT_EQ(posts(), 0u);
}

TEST_F(WatchHeartbeat, ACloudThatIsDownIsRetriedAfter30sThenEveryMinute) {
  arm(R"({"sig":7,"lat":51.5,"lon":-1.25,"radiusM":50})");
  ASSERT_TRUE(cloud.default_batch_answer(503));
  const std::string first = pass_at(0);
  EXPECT_NE(first.find("watch: heartbeat not delivered - cloud answered HTTP 503; retrying"), std::string::npos)
      << first;
  pass_at(29);
  EXPECT_EQ(posts(), 1u);
  EXPECT_EQ(pass_at(30), "");  // the same failure is not logged again
  EXPECT_EQ(posts(), 2u);
  pass_at(89);
  EXPECT_EQ(posts(), 2u);
  pass_at(90);
  EXPECT_EQ(posts(), 3u);

  ASSERT_TRUE(cloud.default_batch_answer(200));
  const std::string back = pass_at(150);
  EXPECT_NE(back.find("watch: heartbeat delivered again"), std::string::npos) << back;
  EXPECT_EQ(posts(), 4u);
  pass_at(155);
  EXPECT_EQ(posts(), 4u);
}

TEST_F(WatchHeartbeat, ADisabledHubSendsNothingAndKeepsItsState) {
  arm(R"({"sig":7,"lat":51.5,"lon":-1.25,"radiusM":50})");
  pass_at(0);
  auto config = cloud_test::registered_config();
  config.gps = GpsConfig{"nmea-tcp", "10.77.0.5", 10110, "", "", "g1", true, ""};
  config.enabled = false;
  hub.save(config);
  hub.ctx->live.unshared().position.watch_settings.reset();
  pass_at(400);
  EXPECT_EQ(posts(), 1u);
  EXPECT_EQ(state.last_sent_sig, 7u);
}

}  // namespace
}  // namespace hub
