// An anchor alarm on its way to the cloud: the cloud arms the watch in an answer, a drag out of
// the circle queues the alarm, and the report sender the evaluation starts delivers it at once in
// a delta batch of its own, or keeps that batch, seq and all, until the cloud is back. Against
// the fake cloud on loopback in the test's own network namespace.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hub/cloud/report_backlog.hpp"
#include "hub/position/watch_evaluation.hpp"
#include "hub/run/answer_steering.hpp"
#include "testing/cloud_test_hub.hpp"
#include "testing/test_waits.hpp"

namespace hub {
namespace {

using cloud_test::CloudTestHub;
using nlohmann::json;
using testing_support::FakeCloud;

NmeaFix at(double lat, double lon) {
  NmeaFix fix;
  fix.lat = lat;
  fix.lon = lon;
  fix.sats = 9;
  return fix;
}

class WatchAlarm : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cloud.ready());
    hub.run(apply_cloud_commands(*hub.ctx, hub.ctx->http,
                                 json::parse(R"({"anchor":{"sig":42,"lat":51.499485,"lon":-1.250456,"radiusM":50}})")));
  }
  // One fix 71 m north of the anchor, beyond the 50 m circle by more than its accuracy (none):
  // it raises the alarm.
  void drag() {
    hub.now_ms += 10'000;
    hub.run(evaluate_anchor_watch(*hub.ctx, "g1", at(51.500123, -1.250456)));
  }
  // The batches the cloud has seen once it has seen `n` and the sender has stopped: no run holds
  // the sender lock, and none started waits for it.
  std::vector<json> batches_after(std::size_t n) {
    std::vector<json> seen;
    testing_support::eventually(
        [&] {
          seen = cloud.batches();
          if (seen.size() < n || hub.ctx->report_sender_started.load()) return false;
          return hub.ctx->report_send_lock.try_lock().owns();
        },
        std::chrono::seconds(60));
    return seen;
  }
  static std::vector<std::string> events(const json& batch) {
    std::vector<std::string> out;
    for (const auto& item : batch["body"]["items"]) out.push_back(item["event"]);
    return out;
  }

  FakeCloud cloud;
  CloudTestHub hub;
};

TEST_F(WatchAlarm, ADragReachesTheCloudAtOnceInADeltaBatchOfItsOwn) {
  drag();
  EXPECT_TRUE(hub.ctx->checkin_wake.try_take());
  // Nobody runs the sender here: the evaluation started it.
  const auto batches = batches_after(1);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0]["body"]["kind"], "delta");
  EXPECT_EQ(batches[0]["body"]["seq"], 1);
  EXPECT_EQ(events(batches[0]), (std::vector<std::string>{"gps.measurement", "anchor.motion"}));
  EXPECT_EQ(testing_support::batch_query_value(batches[0], "anchorsig"), "42");
  EXPECT_EQ(batches[0]["body"]["items"][1],
            json::parse(R"({"device":"g1","event":"anchor.motion","params":{"anchorsig":"42","dist":"71",)"
                        R"("lat":"51.500123","limit":"50","lon":"-1.250456"}})"));
}

TEST_F(WatchAlarm, WithTheCloudDownTheAlarmWaitsAndArrivesFirstWhenItReturns) {
  ASSERT_TRUE(cloud.default_batch_answer(503));
  drag();
  ASSERT_EQ(batches_after(1).size(), 1u);
  // Samples that come meanwhile wait behind the failed batch.
  for (int i = 0; i < 3; ++i) hub.run(push_report_backlog(*hub.ctx, {"g1", "gps.measurement", {{"n", "1"}}}));

  ASSERT_TRUE(cloud.default_batch_answer(200));
  // The next run, whoever starts it (the next queued report, the check-in), sends the kept batch
  // before anything else.
  hub.run(send_queued_reports(*hub.ctx));
  const auto batches = batches_after(3);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[1]["raw"], batches[0]["raw"]);  // the failed batch first, unchanged
  EXPECT_EQ(batches[1]["body"]["kind"], "delta");
  EXPECT_EQ(batches[1]["body"]["seq"], 1);
  EXPECT_EQ(events(batches[1]), (std::vector<std::string>{"gps.measurement", "anchor.motion"}));
  EXPECT_EQ(batches[2]["body"]["seq"], 2);
  EXPECT_EQ(batches[2]["body"]["items"].size(), 3u);
  EXPECT_TRUE(hub.ctx->report_backlog.unshared().empty());
}

}  // namespace
}  // namespace hub
