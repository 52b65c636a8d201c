// The gateway's status push: what a body carries, who counts as the gateway, and what a push
// changes in the valve state.

#include "hub/valves/linktap_push.hpp"

#include <atomic>

#include <gtest/gtest.h>
#include <boost/asio/detached.hpp>

#include "hub/valves/gateway_names.hpp"
#include "testing/valve_test_hub.hpp"

namespace hub {
namespace {

using namespace std::chrono_literals;
using namespace valve_test;
using testing_support::FakeLinkTapGateway;
using Json = nlohmann::json;
namespace asio = boost::asio;

TEST(GatewayPushBody, StatusesComeFromDevStatOrTheBodyItself) {
  struct Case {
    std::string body;
    std::vector<Json> statuses;
  } cases[] = {
      {R"({"dev_stat":[{"dev_id":"A1"},{"dev_id":"B2"}]})", {Json{{"dev_id", "A1"}}, Json{{"dev_id", "B2"}}}},
      {R"({"dev_id":"A1","is_watering":true})", {Json{{"dev_id", "A1"}, {"is_watering", true}}}},
      {R"({"dev_stat":{"dev_id":"A1"}})", {}},
      {R"({"dev_stat":[]})", {}},
      {R"({"dev_id":7})", {Json{{"dev_id", 7}}}},
      {R"(<html><body>{"dev_stat":[{"dev_id":"A1"}]}</body></html>)", {Json{{"dev_id", "A1"}}}},
      {R"(not json)", {}},
      {R"(["A1"])", {}},
      {R"({"ret":0})", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_dev_stats(c.body), c.statuses) << c.body;
}

TEST(GatewayPushBody, ABodyNestedDeeperThanAnyGatewaySendsCarriesNothing) {
  const auto status_with = [](std::size_t levels) {
    return R"({"dev_stat":[{"dev_id":"A1","x":)" + std::string(levels, '[') + std::string(levels, ']') + "}]}";
  };
  // Three levels lead to "x": the document may nest 128 deep in all.
  EXPECT_EQ(read_dev_stats(status_with(125)).size(), 1u);
  EXPECT_TRUE(read_dev_stats(status_with(126)).empty());
  // As a push of the gateway's address may bring it: two million levels, which the copy of the
  // statuses would follow down until the stack ran out.
  EXPECT_TRUE(read_dev_stats(status_with(1'000'000)).empty());
  EXPECT_TRUE(read_dev_stats("<html>" + status_with(1'000'000) + "</html>").empty());
}

TEST(GatewayPushSender, OnlyTheConfiguredHostCounts) {
  struct Case {
    const char* host;
    const char* peer;
    bool gateway;
  } cases[] = {
      {"192.168.1.40:80", "192.168.1.40", true},
      {"192.168.1.40:80", "192.168.1.41", false},
      {"192.168.1.40", "192.168.1.40", true},
      {"192.168.1.40", "::ffff:192.168.1.40", true},
      {"192.168.1.40", "::1", false},
      {"", "127.0.0.1", false},
      {":80", "127.0.0.1", false},
      {"localhost:8080", "127.0.0.1", true},
      {"localhost", "10.77.0.2", false},
      {"gw.boat.lan", "10.77.0.2", false},  // never looked up: unknown, whoever pushes
  };
  // The names know "localhost" as the supervision's commands would have looked it up.
  std::atomic<int> lookups = 0;
  GatewayNames names([&lookups](std::string name, auto done) {
    ++lookups;
    done(name == "localhost" ? std::vector{asio::ip::make_address("127.0.0.1")} : std::vector<asio::ip::address>{},
         "no such name");
    return true;
  });
  asio::io_context io;
  asio::co_spawn(io, names.addresses("localhost", std::chrono::steady_clock::now()), asio::detached);
  io.run();
  ASSERT_EQ(lookups, 1);
  for (const auto& c : cases) {
    EXPECT_EQ(is_gateway_peer(names, c.host, asio::ip::make_address(c.peer)), c.gateway)
        << c.host << " from " << c.peer;
  }
  EXPECT_EQ(lookups, 1);  // a push looks nothing up
}

constexpr std::string_view push_body =
    R"({"dev_stat":[{"dev_id":"A1","is_watering":true,"volume":1.5,"speed":2},{"dev_id":" "},{"dev_id":5},)"
    R"({"dev_id":" B2 ","is_watering":false,"battery":80}]})";

TEST(GatewayPush, TheGatewaysStatusesReachTheWatchedValves) {
  ValveTestHub hub;
  hub.build_valve_state();
  const auto rev = hub.ctx->valve_state_changed.revision();
  hub.run(gateway_status_task(std::string(push_body), hub.ctx));
  EXPECT_EQ(hub.ctx->valve_state_changed.revision(), rev + 2);  // A1 and B2, the unusable ids skipped
  const auto& valves = hub.valve_state().valves;
  EXPECT_EQ(valves.at("A1").run.phase, RunPhase::running);  // found watering: followed
  ASSERT_TRUE(valves.at("B2").last_params);
  EXPECT_NE(std::find(valves.at("B2").last_params->begin(), valves.at("B2").last_params->end(),
                      std::pair<std::string, std::string>{"battery", "80"}),
            valves.at("B2").last_params->end());
  EXPECT_TRUE(hub.gateway.requests().empty());  // a push asks the gateway nothing
}

TEST(GatewayPush, EveryValveAtItsCapIsStoppedBeforeThePushsReportsAreSent) {
  ValveTestHub hub;
  hub.build_valve_state();
  for (const char* id : {"A1", "B2"})
    ASSERT_TRUE(plan_valve_run(hub.valve_state(), id, T0, RunMode::normal, 600, 10.0, false));
  hub.now_ms += 60'000;
  const std::string body = R"({"dev_stat":[{"dev_id":"A1","is_watering":true,"volume":10.0,"speed":1.0},)"
                           R"({"dev_id":"B2","is_watering":true,"volume":10.0,"speed":1.0}]})";
  hub.gateway.set_responder([](const std::string&) { return FakeLinkTapGateway::http_reply(R"({"ret":6})"); });

  // A report send that cannot finish, as with the cloud stuck: it may hold up the push only once
  // both stops went out.
  auto sending = hub.run(hub.ctx->report_send_lock.lock());
  ::testing::internal::CaptureStderr();
  auto pushed = hub.start(gateway_status_task(body, hub.ctx));
  ASSERT_TRUE(hub.gateway.wait_for_requests(2, 10s));
  sending.release();
  pushed.get();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(hub.gateway.bodies(), (std::vector<std::string>{R"({"cmd":7,"dev_id":"A1","gw_id":"G1"})",
                                                            R"({"cmd":7,"dev_id":"B2","gw_id":"G1"})"}));
  // Both failed stops wait for the cloud, which is away; the send after the push tried them.
  std::vector<std::string> failed;
  for (const auto& item : hub.held_reports()) {
    if (item.event == "linktap.stop_failed") failed.push_back(item.device);
  }
  EXPECT_EQ(failed, (std::vector<std::string>{"lt_A1", "lt_B2"}));
  EXPECT_NE(log.find("report(s) queued (failed to send: "), std::string::npos) << log;
}

TEST(GatewayPush, APushFromAnyoneElseOrWithoutValvesChangesNothing) {
  struct Case {
    const char* name;
    bool state;
    const char* peer;
    bool applied;
  } cases[] = {
      {"the gateway", true, "127.0.0.1", true},
      {"another address", true, "10.77.0.2", false},
      {"no valves configured", false, "127.0.0.1", false},
  };
  for (const auto& c : cases) {
    ValveTestHub hub;
    if (c.state) hub.build_valve_state();
    if (push_from_gateway(*hub.ctx, asio::ip::make_address(c.peer))) {
      hub.run(gateway_status_task(std::string(push_body), hub.ctx));
    }
    auto& state = hub.ctx->valve_state.unshared();
    EXPECT_EQ(state.has_value(), c.state) << c.name;
    if (state) {
      EXPECT_EQ(state->valves.at("A1").last_params.has_value(), c.applied) << c.name;
    }
    EXPECT_TRUE(hub.gateway.requests().empty()) << c.name;
  }
}

}  // namespace
}  // namespace hub
