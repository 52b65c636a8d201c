// Batch posts against the fake cloud on loopback in the test's own network namespace.

#include "hub/cloud/batch_post.hpp"

#include <chrono>
#include <expected>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/this_coro.hpp>

#include "hub/cloud/cloud_http.hpp"
#include "hub/cloud/relay_task.hpp"
#include "hub/core/async_sync.hpp"
#include "hub/core/hub_log.hpp"
#include "testing/cloud_test_hub.hpp"
#include "testing/test_waits.hpp"

namespace hub {
namespace {

using cloud_test::CloudTestHub;
using nlohmann::json;
using testing_support::FakeCloud;

// Gives each test its own fake cloud and its own hub, so contact times, recorded batches and saved
// settings do not carry over from one test to the next.
class BatchPost : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cloud.ready()); }

  // Runs one delta post to its end and returns the outcome. The configuration is loaded from the
  // hub's state folder on each call, so a test changes it by saving a new one before it posts.
  BatchOutcome post(const std::vector<ReportItem>& items, std::optional<std::uint64_t> seq = std::nullopt,
                    std::optional<std::string> ack = std::nullopt) {
    const HubConfig config = load_hub_config(hub.state.path());
    return hub.run(post_report_batch(*hub.ctx, hub.ctx->http, config, items, BatchKind::delta, seq, std::move(ack)));
  }

  FakeCloud cloud;
  CloudTestHub hub;
};

// Follows one delivered batch through both ends: the outcome handed back to the caller, and the
// address and body the cloud received.
TEST_F(BatchPost, DeliveredAnswerMovesTheContactTime) {
  ASSERT_TRUE(cloud.answer_batches(200, R"({"failed":0,"x":1})"));
  const auto outcome = post({{"r1", "modem.measurement", {{"signal", "-70"}}}}, 4, "c1");
  EXPECT_EQ(outcome.kind, BatchOutcome::Kind::delivered);
  EXPECT_EQ(outcome.answer, json::parse(R"({"failed":0,"x":1})"));
  EXPECT_EQ(hub.ctx->last_cloud_contact_ms.load(), cloud_test::T0);

  const auto batches = cloud.batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0]["contentType"], "application/json");
  // The token arrives percent-encoded, and ack is in the address because the call passed one; the
  // debug test below passes none and expects an address without it.
  EXPECT_EQ(batches[0]["path"],
            "/api/agent/batch?vid=v-1&device=hub_0123456789abcdef01234567&t=tK%2B9%2Fx%3DQ&"
            "ack=c1&anchorsig=0&relay=1&autoupd=1");
  // The sequence number comes from the caller, but the boot id comes from the context.
  EXPECT_EQ(batches[0]["body"]["seq"], 4);
  EXPECT_EQ(batches[0]["body"]["boot"], hub.ctx->boot_id);
  EXPECT_EQ(batches[0]["body"]["items"][0]["params"]["signal"], "-70");

  // A 2xx answer that is not JSON still counts, as null.
  ASSERT_TRUE(cloud.answer_batches(200, "OK"));
  // The clock moves on by 1000 ms, so the later check can tell a contact time set by this post
  // from the one left by the first.
  hub.now_ms = cloud_test::T0 + 1000;
  const auto plain = post({});
  EXPECT_EQ(plain.kind, BatchOutcome::Kind::delivered);
  EXPECT_TRUE(plain.answer.is_null());
  EXPECT_EQ(hub.ctx->last_cloud_contact_ms.load(), cloud_test::T0 + 1000);
}

// Runs both sides of the sorting through one hub: 503, 408 and 429 are worth a retry, 404 and 400
// are not. The refusal text carries the device id, the retry text only the status.
TEST_F(BatchPost, StatusDecidesBetweenRetryAndRefusal) {
  struct Case {
    int status;
    BatchOutcome::Kind kind;
    std::string error;
  };
  const Case cases[] = {
      {503, BatchOutcome::Kind::retry, "cloud answered HTTP 503"},
      {408, BatchOutcome::Kind::retry, "cloud answered HTTP 408"},
      {429, BatchOutcome::Kind::retry, "cloud answered HTTP 429"},
      {404, BatchOutcome::Kind::refused, "REFUSED by the cloud: HTTP 404 (device hub_0123456789abcdef01234567)"},
      {400, BatchOutcome::Kind::refused, "REFUSED by the cloud: HTTP 400 (device hub_0123456789abcdef01234567)"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(cloud.answer_batches(c.status));
    const auto outcome = post({});
    EXPECT_EQ(outcome.kind, c.kind) << c.status;
    EXPECT_EQ(outcome.error, c.error);
  }
  // None of the five posts got a 2xx answer, so the contact time still has its starting value.
  EXPECT_EQ(hub.ctx->last_cloud_contact_ms.load(), 0);
}

// Covers the two ends that involve no HTTP status: a send that fails is a retry, while an address
// that cannot be built is refused before anything is sent.
TEST_F(BatchPost, NoAnswerIsWorthRetryingAndABadBaseIsRefused) {
  // The test expects nothing to listen on this loopback port, so the connection itself fails.
  CloudTestHub nobody("http://127.0.0.1:1");
  const HubConfig config = load_hub_config(nobody.state.path());
  const auto down = nobody.run(
      post_report_batch(*nobody.ctx, nobody.ctx->http, config, {}, BatchKind::keyframe, std::nullopt, std::nullopt));
  EXPECT_EQ(down.kind, BatchOutcome::Kind::retry);
  EXPECT_TRUE(down.error.starts_with("failed to send: ")) << down.error;

  // This base cannot be parsed as a URL, so the post stops at building the address.
  CloudTestHub bad("::no scheme");
  const auto refused =
      bad.run(post_report_batch(*bad.ctx, bad.ctx->http, config, {}, BatchKind::keyframe, std::nullopt, std::nullopt));
  EXPECT_EQ(refused.kind, BatchOutcome::Kind::refused);
  EXPECT_TRUE(refused.error.starts_with("bad worker url: ")) << refused.error;
}

// The drop is logged by every post that carries the item, with no memory of earlier posts: 30
// params against a limit of 24 make 6 dropped, twice.
TEST_F(BatchPost, OverfullItemsAreLoggedOnEveryPost) {
  ReportItem wide{"r1", "modem.measurement", {}};
  // The names run from p100 to p129, thirty different keys, so none overwrites another.
  for (int i = 0; i < 30; ++i) wide.params["p" + std::to_string(100 + i)] = "1";
  ::testing::internal::CaptureStderr();
  post({wide});
  post({wide});
  const std::string log = ::testing::internal::GetCapturedStderr();
  const std::string line = "hub: r1 modem.measurement carried more than 24 params - 6 dropped";
  const auto first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  // Searching from one past the first hit finds only a second copy of the line.
  EXPECT_NE(log.find(line, first + 1), std::string::npos) << log;
  // The body that reached the cloud is cut to the limit too, not just the count in the log.
  EXPECT_EQ(cloud.batches().at(0)["body"]["items"][0]["params"].size(), 24u);
}

// The debug line must hide the token in the address and the password among the params, yet keep
// harmless values such as the signal readable.
TEST_F(BatchPost, DebugCopyOfABatchHidesTheToken) {
  auto config = cloud_test::registered_config();
  config.debug_log_batches = true;
  // Saved to the state folder because post() loads its configuration from there.
  hub.save(config);
  ::testing::internal::CaptureStderr();
  post({{"r1", "e", {{"password", "hunter2"}, {"signal", "-70"}}}});
  const std::string log = ::testing::internal::GetCapturedStderr();
  // The placeholder's brackets are percent-encoded here, as it stands inside a query; in the body
  // below they are plain.
  EXPECT_NE(log.find("batch debug: POST http://127.0.0.1:18471/api/agent/batch?vid=v-1&"
                     "device=hub_0123456789abcdef01234567&t=%5Bredacted%5D&anchorsig=0&relay=1&autoupd=1 "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(R"("params":{"password":"[redacted]","signal":"-70"})"), std::string::npos) << log;
  // The two absences matter as much as the placeholders: a second copy of either value elsewhere
  // in the log would fail here.
  EXPECT_EQ(log.find("hunter2"), std::string::npos);
  EXPECT_EQ(log.find("tK%2B9"), std::string::npos);
}

// The answer's members that concern the whole hub, without a post.
class AnswerMembers : public ::testing::Test {
 protected:
  // Applies one answer and returns what was logged meanwhile. The default generation 0 equals the
  // context's starting relay generation, so a relayUp of false counts as current unless a test
  // says otherwise.
  std::string apply(const char* answer, std::uint64_t generation = 0) {
    ::testing::internal::CaptureStderr();
    hub.run(apply_answer_members(*hub.ctx, json::parse(answer), generation));
    return ::testing::internal::GetCapturedStderr();
  }
  CloudTestHub hub;
};

// The rows share one hub and build on each other, so their order matters. The first finds nothing
// stored and logs ON, the second repeats it and logs nothing, then 0 turns it off and 1 on again.
// The last three rows hold no usable flag and must leave the stored true alone.
TEST_F(AnswerMembers, AutomaticUpdatesAreLoggedWhenTheyChange) {
  const std::string on = "hub: automatic updates are ON for this vessel";
  const std::string off = "hub: automatic updates are OFF for this vessel";
  struct Case {
    const char* answer;
    std::optional<bool> stored;
    std::string logged;
  };
  const Case cases[] = {
      {R"({"autoUpdate":true})", true, on},
      {R"({"autoUpdate":true})", true, ""},
      {R"({"autoUpdate":0})", false, off},
      {R"({"autoUpdate":1})", true, on},
      {R"({"autoUpdate":2.5})", true, ""},
      {R"({"autoUpdate":"yes"})", true, ""},
      {R"({})", true, ""},
  };
  for (const auto& c : cases) {
    const std::string log = apply(c.answer);
    EXPECT_EQ(hub.ctx->cloud_auto_update.unshared(), c.stored) << c.answer;
    if (c.logged.empty()) {
      EXPECT_EQ(log.find("automatic updates"), std::string::npos) << c.answer << log;
    } else {
      EXPECT_NE(log.find(c.logged), std::string::npos) << c.answer << log;
    }
  }
}

// A value of 0 is below the threshold of 1 and leaves the mark down. The first 5 raises it and
// logs, the second finds it raised and stays silent.
TEST_F(AnswerMembers, HeardAgoIsUnderstoodOnce) {
  const std::string line = "hub: the cloud understands heardAgoS - resent readings now carry their age";
  EXPECT_EQ(apply(R"({"heardAgo":0})").find(line), std::string::npos);
  EXPECT_FALSE(hub.ctx->cloud_reads_heard_ago.load());
  EXPECT_NE(apply(R"({"heardAgo":5})").find(line), std::string::npos);
  EXPECT_EQ(apply(R"({"heardAgo":5})").find(line), std::string::npos);
  EXPECT_TRUE(hub.ctx->cloud_reads_heard_ago.load());
}

// A report of no socket counts only for the relay generation that was current when the hub asked;
// a later generation must survive it.
TEST_F(AnswerMembers, RelayUpFalseResetsOnlyTheRelayItAskedAbout) {
  const std::string dropping = "hub: the cloud holds no relay socket for us - dropping ours and reconnecting";
  const std::string ignoring =
      "hub: the cloud reported no relay socket, but we have reconnected since asking - ignoring";
  // A relay session waiting on its kick sees the reset (the run time serves the waiter first).
  auto kicked = hub.start(hub.ctx->relay_kick.wait());
  EXPECT_NE(apply(R"({"relayUp":false})").find(dropping), std::string::npos);
  EXPECT_EQ(kicked.wait_for(std::chrono::seconds(5)), std::future_status::ready);

  // The number 0 reads as false, and the generation still matches, so the drop is logged a second
  // time: unlike heardAgo, it is not limited to one.
  EXPECT_NE(apply(R"({"relayUp":0})").find(dropping), std::string::npos);
  // The hub is now at generation 3 while the answer belongs to a post begun at 2.
  hub.ctx->relay_generation = 3;
  const std::string stale = apply(R"({"relayUp":false})", 2);
  EXPECT_NE(stale.find(ignoring), std::string::npos);
  EXPECT_EQ(stale.find(dropping), std::string::npos);
  EXPECT_EQ(hub.ctx->relay_dropped_generation.load(), 0u);  // session 2's word does not end session 3
  // Generation 3 matches the current one, so the silence comes from the values and not from
  // staleness. 0.0 is a float and therefore no flag.
  for (const char* nothing : {R"({"relayUp":true})", R"({})", R"({"relayUp":0.0})", "null"}) {
    EXPECT_EQ(apply(nothing, 3).find("relay socket"), std::string::npos) << nothing;
  }
}

// Takes its arguments by value, so the coroutine's own frame keeps the context, the handler and
// the TLS context alive while the session is suspended.
boost::asio::awaitable<std::expected<void, std::string>> relay_session_here(
    std::shared_ptr<CloudContext> ctx, RelayCallHandler handler, std::shared_ptr<boost::asio::ssl::context> tls) {
  const auto pool = co_await boost::asio::this_coro::executor;
  // The count of clears is read as the session starts, which lets keys it brings after a later
  // clear be told apart.
  co_return co_await relay_session(ctx, cloud_test::registered_config(), ctx->hub_clears.load(), handler,
                                   std::move(tls), pool);
}

// The kick wakes only a session that is waiting; one that is answering a call when the cloud's
// word comes must still drop its socket once the call is answered.
TEST(RelayUpFalse, EndsASessionThatWasAnsweringACallWhenTheWordCame) {
  FakeCloud cloud;
  ASSERT_TRUE(cloud.ready());
  // Holds the handler in the middle of its call until the test lets it go.
  Notify release;
  std::promise<void> answering;
  auto answering_now = answering.get_future();
  CloudTestHub hub;
  const RelayCallHandler handler = [&](RelayCall) -> boost::asio::awaitable<RelayReply> {
    // Tells the test that the call is being answered. A promise can be set once, so this handler
    // suits a single call.
    answering.set_value();
    co_await release.wait();
    co_return RelayReply{200, "{}"};
  };
  auto tls = make_cloud_tls_context();
  ASSERT_TRUE(tls) << tls.error();
  auto session = hub.start(relay_session_here(hub.ctx, handler, *tls));
  // The first frame from the hub shows that the session is up; the call is sent only after that.
  ASSERT_TRUE(testing_support::eventually([&] { return cloud.hub_frames().size() == 1; }, std::chrono::seconds(60)));
  ASSERT_TRUE(
      cloud.send(R"({"type":"call","id":"c1","uid":"u1","role":"owner","method":"GET","path":"/api/hub/status"})"));
  ASSERT_EQ(answering_now.wait_for(std::chrono::seconds(60)), std::future_status::ready);

  ::testing::internal::CaptureStderr();
  // Passing the current generation makes the word count. It comes while the handler is still held,
  // so the session is not waiting on the kick at this moment.
  hub.run(apply_answer_members(*hub.ctx, json::parse(R"({"relayUp":false})"), hub.ctx->relay_generation.load()));
  // Only now may the call finish, which puts the cloud's word firmly before the answer.
  release.notify_one();
  ASSERT_EQ(session.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const std::string log = ::testing::internal::GetCapturedStderr();
  // Dropping the socket at the cloud's word ends the session with a value, not with an error.
  EXPECT_TRUE(session.get().has_value());
  EXPECT_NE(log.find("hub: dropping the relay socket at the cloud's word; reconnecting"), std::string::npos) << log;
  // The call was answered before the socket went.
  ASSERT_TRUE(testing_support::eventually([&] { return cloud.hub_frames().size() == 2; }, std::chrono::seconds(60)));
  EXPECT_EQ(cloud.hub_frames()[1]["type"], "result");
  EXPECT_EQ(cloud.hub_frames()[1]["id"], "c1");
}

TEST(RejectedReports, CountsTheCloudsRejectionsAndNamesTheItems) {
  // Both items have the same event and device, so the text names them once, though the total still
  // says 2.
  const std::vector<ReportItem> two = {{"r1", "modem.measurement", {}}, {"r1", "modem.measurement", {}}};
  struct Case {
    const char* answer;
    std::optional<std::string> text;
  };
  // The cloud's count is passed on as it stands, even 3 of 2. Zero, negative numbers, floats,
  // booleans and text that is no number give no message.
  const Case cases[] = {
      {R"({"failed":1})", "cloud rejected 1 of 2 report(s) in a delivered batch: modem.measurement@r1"},
      {R"({"failed":" 3 "})", "cloud rejected 3 of 2 report(s) in a delivered batch: modem.measurement@r1"},
      {R"({"failed":"+2"})", "cloud rejected 2 of 2 report(s) in a delivered batch: modem.measurement@r1"},
      {R"({"failed":0})", std::nullopt},
      {R"({"failed":-1})", std::nullopt},
      {R"({"failed":2.0})", std::nullopt},
      {R"({"failed":true})", std::nullopt},
      {R"({"failed":"x"})", std::nullopt},
      {R"({})", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(count_rejected_reports(json::parse(c.answer), two), c.text) << c.answer;

  std::vector<ReportItem> many;
  // Thirteen different devices go one past the list limit of 12: d0 to d11 are named and d12
  // becomes "+1 more".
  for (int i = 0; i < 13; ++i) many.push_back({"d" + std::to_string(i), "e", {}});
  const auto text = count_rejected_reports(json::parse(R"({"failed":1})"), many);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with("cloud rejected 1 of 13 report(s) in a delivered batch: e@d0, e@d1,")) << *text;
  EXPECT_TRUE(text->ends_with("e@d11, +1 more")) << *text;
}

}  // namespace
}  // namespace hub
