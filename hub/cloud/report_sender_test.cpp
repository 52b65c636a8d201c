// The report sender against the fake cloud on loopback in the test's own network namespace.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hub/cloud/report_backlog.hpp"
#include "testing/cloud_test_hub.hpp"

namespace hub {
namespace {

using cloud_test::CloudTestHub;
using nlohmann::json;
using testing_support::FakeCloud;

class ReportSender : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cloud.ready()); }

  // Writes straight into the backlog, so neither the cap nor a sender run comes into play until
  // the test asks for one. Devices are numbered by the backlog's size at that moment, r0 first.
  // Each item has one detail param, "signal", and one that is not, "operator", so the posted
  // params show whether detail was stripped.
  void push(std::size_t n, const std::string& event = "modem.measurement") {
    auto& backlog = hub.ctx->report_backlog.unshared();
    for (std::size_t i = 0; i < n; ++i) {
      backlog.push_back({"r" + std::to_string(backlog.size()), event, {{"signal", "-70"}, {"operator", "Telia"}}});
    }
  }
  // Makes one sender run to its end and returns what it wrote to stderr, where the hub's log lines
  // are looked for.
  std::string send() {
    ::testing::internal::CaptureStderr();
    hub.run(send_queued_reports(*hub.ctx));
    return ::testing::internal::GetCapturedStderr();
  }
  static std::vector<std::size_t> sizes(const std::vector<json>& batches) {
    std::vector<std::size_t> out;
    for (const auto& b : batches) out.push_back(b["body"]["items"].size());
    return out;
  }

  // Declared before the hub and so destroyed after it: the hub never outlives the cloud it talks
  // to.
  FakeCloud cloud;
  CloudTestHub hub;
};

TEST_F(ReportSender, OneRunDrainsTheBacklogInBatchesOfFifty) {
  push(120);
  send();
  const auto batches = cloud.batches();
  // 120 items make two full batches of 50 and a rest of 20, all in one run, with seq 1, 2 and 3.
  EXPECT_EQ(sizes(batches), (std::vector<std::size_t>{50, 50, 20}));
  for (std::size_t i = 0; i < batches.size(); ++i) {
    EXPECT_EQ(batches[i]["body"]["kind"], "delta");
    EXPECT_EQ(batches[i]["body"]["seq"], i + 1);
  }
  // Oldest first, and no detail params without a live watch.
  EXPECT_EQ(batches[0]["body"]["items"][0]["device"], "r0");
  EXPECT_EQ(batches[0]["body"]["items"][0]["params"], json({{"operator", "Telia"}}));
  EXPECT_TRUE(hub.ctx->report_backlog.unshared().empty());
}

TEST_F(ReportSender, ABatchWorthRetryingIsSentFirstWithItsOwnSeq) {
  push(60);
  ASSERT_TRUE(cloud.answer_batches(503));
  const std::string log = send();
  EXPECT_NE(log.find("hub: 50 report(s) queued (cloud answered HTTP 503)"), std::string::npos) << log;
  // The run stops at the failed post: 50 of the 60 items are held as the pending batch, and the
  // other 10 have not been touched.
  EXPECT_EQ(hub.ctx->report_backlog.unshared().size(), 10u);

  // The next run posts the same batch, seq and all, before it takes anything from the backlog.
  push(1);
  send();
  const auto batches = cloud.batches();
  // The second run repeats the batch of 50, then takes the 10 left over and the new one together,
  // which makes 11. Comparing the raw text proves that the retry is the same to the byte; the
  // fresh batch gets the next seq, 2.
  ASSERT_EQ(sizes(batches), (std::vector<std::size_t>{50, 50, 11}));
  EXPECT_EQ(batches[1]["body"]["seq"], 1);
  EXPECT_EQ(batches[1]["raw"], batches[0]["raw"]);
  EXPECT_EQ(batches[2]["body"]["seq"], 2);
}

TEST_F(ReportSender, DetailIsKeptWhileAMemberWatches) {
  push(1);
  // A lease that ends one millisecond after T0 still counts as a live watch; the one set below
  // ended 1000 ms before T0 and does not.
  hub.ctx->watch_lease_until_ms = cloud_test::T0 + 1;
  send();
  hub.ctx->watch_lease_until_ms = cloud_test::T0 - 1000;  // ended a second ago
  push(1);
  send();
  const auto batches = cloud.batches();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0]["body"]["items"][0]["params"], json({{"operator", "Telia"}, {"signal", "-70"}}));
  EXPECT_EQ(batches[1]["body"]["items"][0]["params"], json({{"operator", "Telia"}}));
}

TEST_F(ReportSender, ARefusedBatchIsDroppedAndTheRunGoesOn) {
  push(51, "gps.measurement");
  ASSERT_TRUE(cloud.answer_batches(400));
  const std::string log = send();
  std::string events = "gps.measurement";
  // The log line names the event of every dropped item: the first one above and 49 more here make
  // 50.
  for (int i = 1; i < 50; ++i) events += ", gps.measurement";
  EXPECT_NE(log.find("hub: 50 report(s) dropped (REFUSED by the cloud: HTTP 400 (device "
                     "hub_0123456789abcdef01234567)): " +
                     events + "\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(sizes(cloud.batches()), (std::vector<std::size_t>{50, 1}));
  // The refused batch used up seq 1, so the last item goes out with 2 and not with the number of a
  // batch the cloud has already answered.
  EXPECT_EQ(cloud.batches()[1]["body"]["seq"], 2);
}

TEST_F(ReportSender, RejectedItemsOfADeliveredBatchAreLogged) {
  push(2);
  // The answer tells how many items failed but not which, so the log line must name both items of
  // the batch beside the count of 1. The batch still counts as delivered, and nothing is queued
  // again.
  ASSERT_TRUE(cloud.answer_batches(200, R"({"failed":"1"})"));
  const std::string log = send();
  EXPECT_NE(log.find("hub: cloud rejected 1 of 2 report(s) in a delivered batch: modem.measurement@r0, "
                     "modem.measurement@r1"),
            std::string::npos)
      << log;
  EXPECT_TRUE(hub.ctx->report_backlog.unshared().empty());
}

TEST_F(ReportSender, AnUnregisteredHubEmptiesTheBacklogAndPostsNothing) {
  auto config = cloud_test::registered_config();
  // Without a token the hub counts as unregistered. Its items are then discarded without a post
  // and without a log line.
  config.token.clear();
  hub.save(config);
  push(3);
  const std::string log = send();
  EXPECT_TRUE(hub.ctx->report_backlog.unshared().empty());
  EXPECT_TRUE(cloud.batches().empty());
  EXPECT_EQ(log, "");
}

TEST_F(ReportSender, QueuedItemsOfEveryProducerAreDelivered) {
  // A router's reading through queue_report; an event through request_report_flush, which also
  // asks for an early check-in.
  hub.run(queue_report(*hub.ctx, {"r1", "modem.measurement", {{"operator", "Telia"}, {"up", "1"}}}));
  hub.run(request_report_flush(*hub.ctx, {"g1", "anchor.motion", {{"dist", "71"}, {"anchorsig", "7"}}}));
  // Taking the wake succeeds because request_report_flush left it set; no check-in loop runs here
  // to use it up.
  EXPECT_TRUE(hub.ctx->checkin_wake.try_take());
  const auto batches = cloud.batches();
  // Both calls push and then wait for a sender run of their own, so the items arrive as two
  // batches of one.
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0]["body"]["items"],
            json::parse(R"([{"device":"r1","event":"modem.measurement","params":{"operator":"Telia","up":"1"}}])"));
  EXPECT_EQ(batches[1]["body"]["items"][0]["event"], "anchor.motion");
}

TEST(ReportBacklog, AlarmsOutliveSamplesAboveTheCap) {
  CloudTestHub hub;
  auto& backlog = hub.ctx->report_backlog.unshared();
  backlog.push_back({"g1", "anchor.motion", {}});
  // One alarm and 239 samples fill the backlog to 240, so the push below is one too many. The
  // alarm is the oldest item, yet the oldest sample goes in its place. The param "n" marks the new
  // item, to show that it was kept at the end.
  for (int i = 0; i < 239; ++i) backlog.push_back({"g1", "gps.measurement", {}});
  ::testing::internal::CaptureStderr();
  hub.run(push_report_backlog(*hub.ctx, {"g1", "gps.measurement", {{"n", "241"}}}));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("hub: report backlog full - dropped 1 oldest sample(s)"), std::string::npos) << log;
  ASSERT_EQ(backlog.size(), 240u);
  EXPECT_EQ(backlog.front().event, "anchor.motion");
  EXPECT_EQ(backlog.back().params.at("n"), "241");
}

}  // namespace
}  // namespace hub
