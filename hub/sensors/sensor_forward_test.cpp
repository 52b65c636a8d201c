/*
 * Runs the forwarder against a local HTTP peer that answers with scripted statuses. The tests put
 * reports straight into the context's queue, script the failures they want, run whole drains, and
 * then check the log text, the recorded requests and what is left in the queue. Once the script is
 * used up the peer answers 200, so a test lists only the answers up to its last failure. Time
 * stands still unless a test moves now_.
 */
#include "hub/sensors/sensor_forward.hpp"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "hub/core/hub_config.hpp"
#include "hub/run/context_build.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/fake_linktap_gateway.hpp"
#include "testing/sensor_test_support.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace {

using sensor_test::run_task;
// A plain HTTP peer standing in for the cloud's sensor-event call: one request per connection,
// answered with the status the test scripts, each request's bytes recorded.
using CloudPeer = testing_support::FakeLinkTapGateway;

// Start of the fake wall clock, in milliseconds; what the tests check is the distance from it.
constexpr std::int64_t t0 = 1'767'225'600'000;

// The default device is the one that the expected request and log lines name.
SensorEvent report(std::string event, std::string device = "shellyflood-1") {
  return SensorEvent{"v1", std::move(event), std::move(device), "s3cret", {{"tC", "21.5"}}};
}

// Checks the order of the pairs and their encoding: a space becomes "+", "/" becomes %2F, "&"
// becomes %26, "+" becomes %2B and "=" becomes %3D. The two trailing slashes of the base must
// shrink to the single one before "api".
TEST(SensorForwardUrl, TheCallCarriesTheReportBetweenTheHubsVidAndSecret) {
  HubConfig config;
  config.vid = "V 1";
  config.shelly_secret = "s3+cr=t";
  // The event's own first and fourth fields read "ignored" to prove that vid and k come from the
  // config.
  const SensorEvent event{"ignored", "water_leak", "shelly/1", "ignored", {{"tC", "21.5"}, {"note", "a&b c"}}};
  EXPECT_EQ(
      shelly_forward_url("http://cloud.test//", config, event),
      "http://cloud.test/api/shelly?vid=V+1&device=shelly%2F1&event=water_leak&tC=21.5&note=a%26b+c&k=s3%2Bcr%3Dt");
  EXPECT_EQ(shelly_forward_url("", config, event), std::unexpected(std::string("bad worker url")));
  // A report of a flood names it, just before the secret.
  EXPECT_EQ(shelly_forward_url("http://cloud.test", config, event, "fl_0123456789abcdef"),
            "http://cloud.test/api/shelly?vid=V+1&device=shelly%2F1&event=water_leak&tC=21.5&note=a%26b+c"
            "&alarmId=fl_0123456789abcdef&k=s3%2Bcr%3Dt");
}

// Gives each test its own peer, state directory and context, with a vessel id and secret already
// saved; without those, reports would be dropped before any request.
class SensorForward : public ::testing::Test {
 protected:
  SensorForward() {
    cloud_.set_responder([this](const std::string&) -> std::optional<std::string> {
      // The lock is shared with answer(), so that scripting and answering cannot touch the list at
      // the same time.
      std::lock_guard lock(mutex_);
      int status = 200;
      if (!statuses_.empty()) {
        status = statuses_.front();
        statuses_.pop_front();
      }
      return CloudPeer::http_reply("{}", status);
    });
    ctx_ = build_hub_context(state_.path(), "http://" + cloud_.host());
    ctx_->wall_now = [this] { return now_; };
    HubConfig config;
    config.vid = "v1";
    config.shelly_secret = "s3cret";
    (void)save_hub_config(state_.path(), config);
  }

  // Replaces what is left of an earlier script; an empty list means 200 from here on.
  void answer(std::vector<int> statuses) {
    std::lock_guard lock(mutex_);
    statuses_.assign(statuses.begin(), statuses.end());
  }

  // Takes the queue without its lock, which works because no drain runs between the run_task
  // calls. The report is received at now_ with 0 attempts, so moving now_ afterwards makes it
  // late.
  void queue(SensorEvent event) { ctx_->sensor_forward_queue.unshared().push_back({std::move(event), now_, 0}); }

  // Runs one drain to its end and returns what it logged, which goes to stderr.
  std::string drain() {
    ::testing::internal::CaptureStderr();
    run_task(forward_sensor_event(*ctx_));
    return ::testing::internal::GetCapturedStderr();
  }

  const std::deque<QueuedSensorEvent>& queued() { return ctx_->sensor_forward_queue.unshared(); }

  CloudPeer cloud_;
  testing_support::TempDir state_;
  std::shared_ptr<HubContext> ctx_;
  std::int64_t now_ = t0;
  std::mutex mutex_;
  std::deque<int> statuses_;
};

TEST_F(SensorForward, APassingFailureKeepsTheReportAtTheHeadUntilTheCloudTakesIt) {
  queue(report("water_leak"));
  queue(report("temperature.measurement"));
  answer({503});
  EXPECT_NE(drain().find("shelly: forward of 'water_leak' cloud answered HTTP 503 - queued, will retry"),
            std::string::npos);
  ASSERT_EQ(cloud_.requests().size(), 1u);  // the drain stops at the first retry
  EXPECT_TRUE(cloud_.requests()[0].starts_with(
      "POST /api/shelly?vid=v1&device=shellyflood-1&event=water_leak&tC=21.5&k=s3cret HTTP/1.1\r\n"))
      << cloud_.requests()[0];
  ASSERT_EQ(queued().size(), 2u);
  EXPECT_EQ(queued().front().attempts, 1u);

  // 12,400 ms divided by 1000 in whole numbers gives the 12 s expected below.
  now_ += 12'400;
  const std::string log = drain();
  EXPECT_NE(log.find("shelly: forwarded 'water_leak' from shellyflood-1 after 2 attempt(s), 12 s late"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("temperature.measurement"), std::string::npos) << log;  // a first try that works is silent
  EXPECT_TRUE(queued().empty());
  // One request from the first drain and two from the second.
  EXPECT_EQ(cloud_.requests().size(), 3u);
}

// Thirty 503 answers and then a 200 take 31 drains. Attempts 1 and 30 log the retry line, attempts
// 2 to 29 are silent, and attempt 31 logs the success.
TEST_F(SensorForward, RetriesAreLoggedOnTheFirstTryAndEveryThirtieth) {
  queue(report("water_leak"));
  answer(std::vector<int>(30, 503));
  std::string log;
  for (int i = 0; i < 31; ++i) log += drain();
  const std::string retry = "shelly: forward of 'water_leak' cloud answered HTTP 503 - queued, will retry";
  const auto first = log.find(retry);
  ASSERT_NE(first, std::string::npos);
  const auto second = log.find(retry, first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(log.find(retry, second + 1), std::string::npos);
  EXPECT_NE(log.find("after 31 attempt(s)"), std::string::npos) << log;
}

// The 404 removes a and the drain moves on to b; the 408 stops it there, so c is never sent and
// both b and c stay.
TEST_F(SensorForward, ARefusalDropsTheReportAndTheDrainGoesOn) {
  queue(report("water_leak", "a"));
  queue(report("flood.alarm", "b"));
  queue(report("x.change", "c"));
  answer({404, 408});
  const std::string log = drain();
  EXPECT_NE(log.find("shelly: forward of 'water_leak' REFUSED by the cloud: HTTP 404 (device a) - dropped"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("shelly: forward of 'flood.alarm' cloud answered HTTP 408 - queued, will retry"),
            std::string::npos);
  ASSERT_EQ(queued().size(), 2u);
  EXPECT_EQ(queued().front().event.device, "b");
}

// Goes through hold, renewal and release, once for 401 and once for 403. The second round starts
// with the queue just released by the new token, so its drain sends again and is held again.
TEST_F(SensorForward, AnAlarmRefusedForTheHubsCredentialsWaitsForNewOnes) {
  queue(report("water_leak", "a"));
  queue(report("button.push", "b"));
  struct Case {
    int status;
    const char* line;
  } cases[] = {
      {401,
       "shelly: forward of 'water_leak' REFUSED by the cloud: HTTP 401 (device a) - kept, with every report "
       "behind it, until the hub's credentials change"},
      {403,
       "shelly: forward of 'water_leak' REFUSED by the cloud: HTTP 403 (device a) - kept, with every report "
       "behind it, until the hub's credentials change"},
  };
  std::size_t tries = 0;
  for (const auto& c : cases) {
    answer({c.status});
    EXPECT_NE(drain().find(c.line), std::string::npos) << c.status;
    // One request though two reports wait: the hold ends the drain before button.push is tried.
    EXPECT_EQ(cloud_.requests().size(), ++tries);
    ASSERT_EQ(queued().size(), 2u);
    EXPECT_EQ(queued().front().event.device, "a");
    // Held: neither a drain nor the forwarder tries again with the same credentials.
    EXPECT_EQ(drain(), "");
    EXPECT_EQ(cloud_.requests().size(), tries);
    EXPECT_FALSE(run_task(sensor_forward_pending(*ctx_)));
    // Renewed credentials (a new secret, a new token) let the queue go again.
    HubConfig config = load_hub_config(state_.path());
    // Only the token changes here; it is part of the compared credentials, so that is enough to
    // end the hold.
    config.token = fmt::format("renewed-{}", c.status);
    (void)save_hub_config(state_.path(), config);
    EXPECT_TRUE(run_task(sensor_forward_pending(*ctx_)));
  }
  answer({});
  EXPECT_NE(drain().find("shelly: the hub's credentials changed - forwarding the held reports again"),
            std::string::npos);
  EXPECT_TRUE(queued().empty());
  // The alarm and the button report behind it, one request each.
  EXPECT_EQ(cloud_.requests().size(), tries + 2);

  // A report that is no alarm is dropped on such a refusal, as before.
  queue(report("button.push", "c"));
  answer({401});
  EXPECT_NE(drain().find("shelly: forward of 'button.push' REFUSED by the cloud: HTTP 401 (device c) - dropped"),
            std::string::npos);
  EXPECT_TRUE(queued().empty());
}

// Covers two ways to fail without an HTTP answer: a missing secret drops the report, while an
// unreachable cloud keeps it for a retry.
TEST_F(SensorForward, WithoutASecretOrACloudNothingIsSent) {
  queue(report("water_leak"));
  (void)save_hub_config(state_.path(), HubConfig{});
  EXPECT_NE(drain().find("shelly: forward of 'water_leak' no webhook secret - dropped"), std::string::npos);
  EXPECT_TRUE(cloud_.requests().empty());

  HubConfig config;
  config.vid = "v1";
  config.shelly_secret = "s3cret";
  (void)save_hub_config(state_.path(), config);
  // Nothing is expected to listen on this local port, so the send itself fails.
  ctx_->api_base = "http://127.0.0.1:1";
  queue(report("water_leak"));
  const std::string log = drain();
  EXPECT_NE(log.find("shelly: forward of 'water_leak' failed to send: "), std::string::npos) << log;
  // The request URL carries the secret as k, so an error text that quoted the URL would show it in
  // the log.
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
  // Only the second report; the first was dropped for want of a secret.
  EXPECT_EQ(queued().size(), 1u);
}

}  // namespace
}  // namespace hub
