// Relayed calls side by side, through a relay session to the fake cloud on loopback in the test's
// own network namespace: the calls' handler is the test's, so it holds each call as long as the
// test means it to run.

#include "hub/cloud/relay_calls.hpp"

#include <atomic>
#include <chrono>
#include <expected>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/this_coro.hpp>
#include <nlohmann/json.hpp>

#include "hub/cloud/cloud_http.hpp"
#include "hub/cloud/relay_task.hpp"
#include "hub/core/async_sync.hpp"
#include "hub/core/hub_config.hpp"
#include "testing/cloud_test_hub.hpp"
#include "testing/test_waits.hpp"

namespace hub {
namespace {

using cloud_test::CloudTestHub;
using nlohmann::json;
using testing_support::eventually;
using testing_support::FakeCloud;
using namespace std::chrono_literals;

// The calls the session hands the test's handler. A call to "/hold…" runs until the test lets the
// held calls go; any other call ends at once. The handler records who came in and who went out,
// and how many of the lesser members' calls ran at once at most.
class HeldCalls {
 public:
  RelayCallHandler handler() {
    return [this](RelayCall call) -> boost::asio::awaitable<RelayReply> {
      const bool lesser = call.role != "owner";
      note(call.id + " in", lesser ? 1 : 0);
      if (call.path.starts_with("/hold")) {
        while (!released_.load()) co_await gate_.wait();
        gate_.notify_one();  // the next held call goes too
      }
      note(call.id + " out", lesser ? -1 : 0);
      co_return RelayReply{200, json{{"id", call.id}}.dump()};
    };
  }
  void release() {
    released_ = true;
    gate_.notify_one();
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::size_t count(std::string_view suffix) {
    std::size_t n = 0;
    for (const auto& e : events()) n += e.ends_with(suffix) ? 1 : 0;
    return n;
  }
  int most_lesser_at_once() {
    std::lock_guard lock(mutex_);
    return most_lesser_;
  }

 private:
  void note(std::string event, int lesser_change) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    lesser_running_ += lesser_change;
    most_lesser_ = std::max(most_lesser_, lesser_running_);
  }

  std::atomic<bool> released_{false};
  Notify gate_;
  std::mutex mutex_;
  std::vector<std::string> events_;
  int lesser_running_ = 0;
  int most_lesser_ = 0;
};

RelayCallRules owners_first_and_clear_alone() {
  RelayCallRules rules;
  rules.first_lane = [](const RelayCall& call) { return call.role == "owner"; };
  rules.alone = [](const RelayCall& call) { return call.path == "/hold-alone"; };
  return rules;
}

boost::asio::awaitable<std::expected<void, std::string>> session_here(std::shared_ptr<CloudContext> ctx,
                                                                      RelayCallHandler handler,
                                                                      std::shared_ptr<boost::asio::ssl::context> tls,
                                                                      std::shared_ptr<RelayCallLanes> lanes) {
  const auto pool = co_await boost::asio::this_coro::executor;
  co_return co_await relay_session(ctx, cloud_test::registered_config(), ctx->hub_clears.load(), handler,
                                   std::move(tls), pool, owners_first_and_clear_alone(), std::move(lanes));
}

std::string call_frame(std::string_view id, std::string_view role, std::string_view path) {
  return json{{"type", "call"}, {"id", id}, {"uid", "u1"}, {"role", role}, {"method", "GET"}, {"path", path}}.dump();
}

class RelayCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cloud.ready());
    auto tls = make_cloud_tls_context();
    ASSERT_TRUE(tls) << tls.error();
    session = hub.start(session_here(hub.ctx, calls.handler(), *tls, lanes));
    ASSERT_TRUE(eventually([&] { return cloud.hub_frames().size() == 1; }, 60s));  // the hello
  }
  void TearDown() override {
    calls.release();  // the session ends with the hub's run time; held calls end with it
  }

  // The result frame the hub wrote for `id`, once it has (none within a minute: null).
  json answer(std::string_view id) {
    json found;
    (void)eventually(
        [&] {
          for (const auto& frame : cloud.hub_frames()) {
            if (frame.value("type", "") == "result" && frame.value("id", "") == id) found = frame;
          }
          return !found.is_null();
        },
        60s);
    return found;
  }
  std::vector<std::string> answered_ids() {
    std::vector<std::string> ids;
    for (const auto& frame : cloud.hub_frames()) {
      if (frame.value("type", "") == "result") ids.push_back(frame.value("id", ""));
    }
    return ids;
  }

  FakeCloud cloud;
  HeldCalls calls;
  std::shared_ptr<RelayCallLanes> lanes = std::make_shared<RelayCallLanes>();
  CloudTestHub hub;
  std::future<std::expected<void, std::string>> session;
};

// An owner's call is answered while lesser members' calls still run, answers go by id as the
// calls end, and the session still takes the cloud's other frames meanwhile.
TEST_F(RelayCalls, AnOwnersCallIsAnsweredWhileLesserCallsRun) {
  ASSERT_TRUE(cloud.send(call_frame("d1", "control", "/hold")));
  ASSERT_TRUE(cloud.send(call_frame("d2", "control", "/hold")));
  ASSERT_TRUE(eventually([&] { return calls.count(" in") == 2; }, 60s));

  ASSERT_TRUE(cloud.send(call_frame("close", "owner", "/api/hub/linktap/valve")));
  const json close = answer("close");
  ASSERT_FALSE(close.is_null()) << cloud.hub_frames().size();
  EXPECT_EQ(close["status"], 200);
  EXPECT_EQ(json::parse(close["body"].get<std::string>())["id"], "close");
  EXPECT_EQ(answered_ids(), std::vector<std::string>{"close"});

  // Keys pushed while two calls still run are taken at once.
  ASSERT_TRUE(cloud.send(R"({"type":"keys","keys":[{"key":"k-new","uid":"u7","role":"owner"}]})"));
  ASSERT_TRUE(eventually([&] { return load_hub_config(hub.state.path()).member_keys.size() == 1; }, 60s));
  EXPECT_EQ(answered_ids(), std::vector<std::string>{"close"});

  calls.release();
  for (const char* id : {"d1", "d2"}) {
    const json held = answer(id);
    ASSERT_FALSE(held.is_null()) << id;
    EXPECT_EQ(held["status"], 200) << id;
    EXPECT_EQ(json::parse(held["body"].get<std::string>())["id"], id);
  }
  EXPECT_EQ(calls.most_lesser_at_once(), 2);
  EXPECT_EQ(session.wait_for(0s), std::future_status::timeout);  // still serving
}

// A lane runs three calls and keeps eight waiting; the next is answered 503 at once, and the
// owner's lane is not touched by it. The waiting calls run as places come free.
TEST_F(RelayCalls, AFullLaneAnswersTheNextCall503AndTheOwnersLaneStillServes) {
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(cloud.send(call_frame("r" + std::to_string(i), "monitor", "/hold")));
  ASSERT_TRUE(eventually([&] { return calls.count(" in") == 3; }, 60s));
  for (int i = 1; i <= 8; ++i) ASSERT_TRUE(cloud.send(call_frame("w" + std::to_string(i), "control", "/hold")));
  ASSERT_TRUE(eventually([&] { return lanes->other.waiting() == 8; }, 60s));

  ASSERT_TRUE(cloud.send(call_frame("over", "admin", "/api/hub/status")));
  const json over = answer("over");
  ASSERT_FALSE(over.is_null());
  EXPECT_EQ(over["status"], 503);
  EXPECT_EQ(over["body"], R"({"error":"the hub is busy with other calls from the cloud - try again shortly"})");

  ASSERT_TRUE(cloud.send(call_frame("owner", "owner", "/api/hub/status")));
  const json owner = answer("owner");
  ASSERT_FALSE(owner.is_null());
  EXPECT_EQ(owner["status"], 200);
  EXPECT_EQ(calls.count(" in"), 4u);  // three held, the owner's; none of the waiting ones yet

  calls.release();
  ASSERT_TRUE(eventually([&] { return answered_ids().size() == 13; }, 60s)) << answered_ids().size();
  for (const auto& frame : cloud.hub_frames()) {
    if (frame.value("type", "") == "result" && frame["id"] != "over") {
      EXPECT_EQ(frame["status"], 200) << frame;
    }
  }
  EXPECT_EQ(calls.most_lesser_at_once(), 3);
  EXPECT_EQ(calls.count(" out"), 12u);
}

// A call that runs alone (a clear) is followed by nothing until it is answered: the call after
// it starts only once it has ended, and is answered after it.
TEST_F(RelayCalls, NothingFollowsACallThatRunsAloneUntilItIsAnswered) {
  ASSERT_TRUE(cloud.send(json{
      {"type", "call"}, {"id", "clear"}, {"uid", "u1"}, {"role", "owner"}, {"method", "GET"}, {"path", "/hold-alone"}}
                             .dump()));
  ASSERT_TRUE(eventually([&] { return calls.count(" in") == 1; }, 60s));
  ASSERT_TRUE(cloud.send(call_frame("after", "owner", "/api/hub/status")));
  ASSERT_TRUE(cloud.send(call_frame("later", "control", "/api/hub/status")));
  calls.release();
  ASSERT_FALSE(answer("after").is_null());
  ASSERT_FALSE(answer("later").is_null());
  const auto ids = answered_ids();
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], "clear");
  const auto events = calls.events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], "clear in");
  EXPECT_EQ(events[1], "clear out");
  EXPECT_EQ(events[2], "after in");
}

}  // namespace
}  // namespace hub
