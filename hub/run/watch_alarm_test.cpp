// An anchor alarm on its way to the cloud: the cloud arms the watch in an answer, a drag out of
// the circle queues the alarm, and the report sender delivers it, at once or once the cloud is
// back. Against the fake cloud on loopback in the test's own network namespace.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hub/cloud/report_backlog.hpp"
#include "hub/position/watch_evaluation.hpp"
#include "hub/run/cloud_commands.hpp"
#include "testing/cloud_test_hub.hpp"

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
  // Two fixes 71 m north of the anchor: the second raises the alarm.
  void drag() {
    for (int i = 0; i < 2; ++i) {
      hub.now_ms += 10'000;
      hub.run(evaluate_anchor_watch(*hub.ctx, "g1", at(51.500123, -1.250456)));
    }
  }
  static std::vector<std::string> events(const json& batch) {
    std::vector<std::string> out;
    for (const auto& item : batch["body"]["items"]) out.push_back(item["event"]);
    return out;
  }

  FakeCloud cloud;
  CloudTestHub hub;
};

TEST_F(WatchAlarm, ADragReachesTheCloudInTheNextBatch) {
  drag();
  EXPECT_TRUE(hub.ctx->checkin_wake.try_take());
  hub.run(send_queued_reports(*hub.ctx));
  const auto batches = cloud.batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(events(batches[0]), (std::vector<std::string>{"gps.measurement", "anchor.motion"}));
  EXPECT_EQ(testing_support::batch_query_value(batches[0], "anchorsig"), "42");
  EXPECT_EQ(batches[0]["body"]["items"][1],
            json::parse(R"({"device":"g1","event":"anchor.motion","params":{"anchorsig":"42","dist":"71",)"
                        R"("lat":"51.500123","limit":"50","lon":"-1.250456"}})"));
}

TEST_F(WatchAlarm, WithTheCloudDownTheAlarmWaitsAndIsDeliveredWhenItReturns) {
  ASSERT_TRUE(cloud.default_batch_answer(503));
  drag();
  hub.run(send_queued_reports(*hub.ctx));
  // Samples that come meanwhile wait behind the failed batch.
  for (int i = 0; i < 3; ++i) hub.run(push_report_backlog(*hub.ctx, {"g1", "gps.measurement", {{"n", "1"}}}));

  ASSERT_TRUE(cloud.default_batch_answer(200));
  hub.run(send_queued_reports(*hub.ctx));
  const auto batches = cloud.batches();
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[1]["raw"], batches[0]["raw"]);  // the failed batch first, unchanged
  EXPECT_EQ(events(batches[1]), (std::vector<std::string>{"gps.measurement", "anchor.motion"}));
  EXPECT_EQ(batches[2]["body"]["items"].size(), 3u);
  EXPECT_TRUE(hub.ctx->report_backlog.unshared().empty());
}

}  // namespace
}  // namespace hub
