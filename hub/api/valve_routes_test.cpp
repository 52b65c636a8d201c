// The valve-state long poll in process: a waiting request ends when a valve status is applied.

#include "hub/api/valve_routes.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hub/sensors/sensor_event_task.hpp"
#include "hub/valves/valve_close.hpp"
#include "hub/valves/valve_status_apply.hpp"
#include "testing/valve_test_hub.hpp"

namespace hub {
namespace {

using namespace std::chrono_literals;
using namespace valve_test;

TEST(ValveStateRoute, AWaitingPollAnswersAsSoonAsAStatusIsApplied) {
  ValveTestHub hub;
  hub.ctx->member_keys.unshared() = {{"k", "u", "monitor"}};
  hub.build_valve_state();
  HttpHeaders headers;
  headers.fields = {{"x-ovik-key", "k"}};

  auto waiting = hub.start(route_linktap_state(*hub.ctx, headers, "since=0&wait=60"));
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
  // The reading as the status push or the supervision applies it: under the lock, then applied.
  StatusOutcome outcome;
  {
    auto& state = hub.valve_state();
    (void)valve_status_report(state, "B2", nlohmann::json::parse(R"({"is_watering":false,"volume":1})"), T0);
    outcome = valve_status_report(state, "A1", nlohmann::json::parse(R"({"is_watering":true,"battery":90})"), T0);
  }
  hub.run(apply_valve_status(*hub.ctx, "A1", outcome));
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  const auto response = waiting.get();
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(
      response.body,
      R"({"closes":[],"floods":[],"rev":1,"valves":[{"battery":"90","cap_l":"378.00","devId":"A1","dur_s":"600","flow_lpm":"0.00",)"
      R"("meters":"0","mode":"normal","prov":"adopted","vol_l":"0.00","watering":"1"},)"
      R"({"devId":"B2","meters":"1","vol_l":"1.00","watering":"0"}]})");
}

TEST(ValveStateRoute, AWaitingPollWhoseCallerHasGoneAnswersAtOnce) {
  ValveTestHub hub;
  hub.ctx->member_keys.unshared() = {{"k", "u", "monitor"}};
  HttpHeaders headers;
  headers.fields = {{"x-ovik-key", "k"}};
  Notify gone;
  gone.notify_one();  // the server saw the caller leave before the wait began
  auto waiting = hub.start(route_linktap_state(*hub.ctx, headers, "since=0&wait=60", &gone));
  // Long before the 60 s the caller asked for.
  ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(waiting.get().body, R"({"closes":[],"floods":[],"rev":0,"valves":[]})");
}

TEST(ValveStateRoute, AWaitingPollHearsAFloodItsClosesAndItsAllClearAtOnce) {
  ValveTestHub hub;
  hub.ctx->member_keys.unshared() = {{"k", "u", "monitor"}};
  HttpHeaders headers;
  headers.fields = {{"x-ovik-key", "k"}};
  auto waiting = hub.start(route_linktap_state(*hub.ctx, headers, "since=0&wait=60"));
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);

  // The sensor route's first step: the flood and its closes, before any close is sent or any of it
  // is written.
  const SensorEvent wet{"v1", "flood.alarm", " shellyflood-a1 ", "s3cret", {}};
  const TakenReport taken = hub.run(take_sensor_report(*hub.ctx, wet, true));
  ASSERT_TRUE(taken.changed);
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
  // Its write moves the revision (as the route writes it before it answers the sensor).
  ASSERT_TRUE(hub.run(commit_alarms(*hub.ctx)));
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  auto reply = nlohmann::json::parse(waiting.get().body);
  const std::string id = taken.alarm_id;
  ASSERT_EQ(id.size(), 19u);
  EXPECT_EQ(reply["floods"], nlohmann::json::parse(fmt::format(R"([{{"event":"flood.alarm","id":"{}","lastMs":{},
      "reports":1,"sensor":"shellyflood-a1","sinceMs":{},"state":"active"}}])",
                                                               id, T0, T0)));
  const auto close = [&](const char* dev) {
    return nlohmann::json::parse(fmt::format(R"({{"alarmId":"{}","attempts":1,"devId":"{}","firstMs":{},
        "kind":"flood","lastMs":{},"nextTryMs":{},"state":"asked"}})",
                                             id, dev, T0, T0, T0 + 5'000));
  };
  EXPECT_EQ(reply["closes"], nlohmann::json::array({close("A1"), close("B2")}));
  EXPECT_TRUE(hub.gateway.requests().empty());

  // The same sensor's all-clear moves the revision again.
  const auto rev = reply["rev"].get<std::uint64_t>();
  const std::string query = fmt::format("since={}&wait=60", rev);  // outlives the request
  waiting = hub.start(route_linktap_state(*hub.ctx, headers, query));
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
  hub.now_ms += 90'000;
  const SensorEvent dry{"v1", "flood.alarm_off", "shellyflood-a1", "s3cret", {}};
  EXPECT_EQ(hub.run(take_sensor_report(*hub.ctx, dry, false)).alarm_id, id);
  ASSERT_TRUE(hub.run(commit_alarms(*hub.ctx)));
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  reply = nlohmann::json::parse(waiting.get().body);
  EXPECT_GT(reply["rev"].get<std::uint64_t>(), rev);
  ASSERT_EQ(reply["floods"].size(), 1u);
  EXPECT_EQ(reply["floods"][0]["state"], "cleared");
  EXPECT_EQ(reply["floods"][0]["clearedMs"], T0 + 90'000);
  EXPECT_EQ(reply["floods"][0]["clearedBy"], "flood.alarm_off");
}

TEST(ValveStateRoute, AParamNamedDevIdReplacesTheIdAndTheLaterOfTwoNamesCounts) {
  const auto json = linktap_state_json(4, {{"A1", {{"devId", "X"}, {"leak", "0"}, {"leak", "1"}}}});
  EXPECT_EQ(json.dump(), R"({"rev":4,"valves":[{"devId":"X","leak":"1"}]})");
}

}  // namespace
}  // namespace hub
