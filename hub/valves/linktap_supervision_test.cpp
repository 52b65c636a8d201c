// The LinkTap supervision's sweeps over a hub context with an injected wall clock and a fake
// gateway; the waits between sweeps are recorded, never slept.

#include "hub/valves/linktap_supervision.hpp"

#include <algorithm>
#include <atomic>
#include <memory>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hub/valves/valve_close.hpp"
#include "testing/valve_test_hub.hpp"

namespace hub {
namespace linktap_supervision_test {
namespace {

using namespace std::chrono_literals;
using namespace valve_test;
using Json = nlohmann::json;
using testing_support::FakeLinkTapGateway;

// Waits that return at once: the timer unless a wake-up is stored. What was asked is kept.
struct RecordedSleeps {
  std::vector<std::chrono::milliseconds> waits;
  std::vector<std::chrono::milliseconds> settles;

  SupervisionSleeps sleeps() {
    return SupervisionSleeps{
        [this](std::chrono::milliseconds delay, Notify& wake) -> boost::asio::awaitable<WaitOutcome> {
          waits.push_back(delay);
          co_return wake.try_take() ? WaitOutcome::woken : WaitOutcome::timer;
        },
        [this](std::chrono::milliseconds delay) -> boost::asio::awaitable<void> {
          settles.push_back(delay);
          co_return;
        },
    };
  }
};

// A gateway whose valves water while `watering` holds; every command is taken.
FakeLinkTapGateway::Responder valves_watering(std::shared_ptr<std::atomic<bool>> watering) {
  return [watering](const std::string& body) -> std::optional<std::string> {
    const auto command = Json::parse(body, nullptr, false);
    if (command.value("cmd", 0) == 3) {
      const Json status = {{"dev_id", command.value("dev_id", "")}, {"is_watering", watering->load()}};
      return FakeLinkTapGateway::http_reply(Json{{"ret", 0}, {"dev_stat", Json::array({status})}}.dump());
    }
    if (command.value("cmd", 0) == 16) return FakeLinkTapGateway::http_reply(R"({"ret":0,"vol_unit":"Gal"})");
    return FakeLinkTapGateway::http_reply(R"({"ret":0})");
  };
}

std::size_t count_of(const std::vector<std::string>& bodies, std::string_view needle) {
  return static_cast<std::size_t>(
      std::count_if(bodies.begin(), bodies.end(), [&](const std::string& b) { return b.find(needle) != b.npos; }));
}

// The reports of that event the hub holds for the cloud, which is away.
// The reports a sweep left for the cloud, once the report sender it started (and does not wait
// for) is done: it asked for the send lock before anything the test asks for.
std::vector<ReportItem> reports_of(ValveTestHub& hub, std::string_view event) {
  hub.run(hub.ctx->report_send_lock.lock()).release();
  std::vector<ReportItem> out;
  for (const auto& item : hub.held_reports()) {
    if (item.event == event) out.push_back(item);
  }
  return out;
}

bool has_line(const std::string& log, std::string_view line) {
  return log.find(line) != std::string::npos;
}

TEST(LinkTapSupervision, BuildsTheStateOnceAndPollsEveryValve) {
  ValveTestHub hub;
  RecordedSleeps sleeps;
  LinkTapSupervisor supervisor(*hub.ctx, sleeps.sleeps());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(hub.run(supervisor.sweep()), 60s);
  ASSERT_TRUE(hub.ctx->valve_state.unshared());
  EXPECT_EQ(hub.gateway.bodies(),
            (std::vector<std::string>{R"({"cmd":16,"gw_id":"G1"})", R"({"cmd":3,"dev_id":"A1","gw_id":"G1"})",
                                      R"({"cmd":3,"dev_id":"B2","gw_id":"G1"})"}));
  // The configured " B2 " names the watched B2: the state, with the run planned on it, stays.
  ASSERT_TRUE(plan_valve_run(hub.valve_state(), "B2", T0, RunMode::normal, 600, 50, false));
  hub.now_ms += 60'000;
  EXPECT_EQ(hub.run(supervisor.sweep()), 60s);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(hub.gateway.bodies(), R"("cmd":16)"), 1u);
  EXPECT_EQ(count_of(hub.gateway.bodies(), R"("cmd":3)"), 4u);
  EXPECT_EQ(hub.valve_state().valves.at("B2").run.cap_l, 50.0);
  const std::string watching = fmt::format("linktap: watching 2 valve(s) via {} (unit Gal)", hub.gateway.host());
  EXPECT_TRUE(has_line(log, watching)) << log;
  EXPECT_EQ(log.find(watching), log.rfind(watching)) << log;

  // The loop waits what the sweep said; a wake-up ends the wait and is followed by the settle.
  hub.run(supervisor.pause(60s));
  hub.ctx->linktap_wake.notify_one();
  hub.run(supervisor.pause(5s));
  EXPECT_EQ(sleeps.waits, (std::vector<std::chrono::milliseconds>{60s, 5s}));
  EXPECT_EQ(sleeps.settles, (std::vector<std::chrono::milliseconds>{1500ms}));
}

TEST(LinkTapSupervision, AnUnconfirmedCloseIsResentAlertedAndGivenUpOnSchedule) {
  ValveTestHub hub;
  hub.gateway.set_responder(valves_watering(std::make_shared<std::atomic<bool>>(true)));
  LinkTapSupervisor supervisor(*hub.ctx, SupervisionSleeps{});
  ::testing::internal::CaptureStderr();
  hub.run(supervisor.sweep());
  ASSERT_TRUE(hub.run(record_valve_command(*hub.ctx, "A1", CloseKind::manual)));

  std::vector<std::int64_t> resent_at;
  std::optional<std::int64_t> alerted_at, gave_up_at;
  std::map<std::int64_t, std::chrono::milliseconds> wait_at;
  std::uint32_t attempts = 1;
  for (int sweeps = 0; !gave_up_at && sweeps < 200; ++sweeps) {
    const auto wait = hub.run(supervisor.sweep());
    const std::int64_t at = (hub.now_ms - T0) / 1000;
    wait_at[at] = wait;
    const auto& records = hub.ctx->close_records.unshared();
    if (const auto it = records.find("A1"); it == records.end()) {
      gave_up_at = at;
    } else {
      if (it->second.attempts != attempts) resent_at.push_back(at);
      attempts = it->second.attempts;
      if (it->second.alerted && !alerted_at) alerted_at = at;
    }
    hub.now_ms += wait.count();
  }
  const std::string log = ::testing::internal::GetCapturedStderr();

  std::vector<std::int64_t> expected = {5, 10, 20, 40};
  for (std::int64_t at = 100; at <= 1780; at += 60) expected.push_back(at);
  EXPECT_EQ(resent_at, expected);
  EXPECT_EQ(alerted_at, 300);
  EXPECT_EQ(gave_up_at, 1800);
  EXPECT_EQ(wait_at[40], 10s);  // the check after a command
  EXPECT_EQ(wait_at[50], 50s);  // then on to the next command
  EXPECT_EQ(count_of(hub.gateway.bodies(), R"("cmd":7)"), expected.size());

  for (std::string_view line : {
           "linktap: A1 - close not confirmed after 5s, re-issuing cmd 7 (attempt 2) - gateway took it",
           "linktap: A1 - close not confirmed after 1780s, re-issuing cmd 7 (attempt 34) - gateway took it",
           "linktap: A1 - close STILL not confirmed after 300s (9 attempts, manual close) - telling the owner; "
           "retries continue to 1800s",
           "linktap: A1 - GAVE UP closing the valve after 34 attempt(s) over 1800s (manual close) - the owner was "
           "told at 300s",
           "linktap: A1 - the volume cutoff is armed again for this run",
       }) {
    EXPECT_TRUE(has_line(log, line)) << line << "\n" << log;
  }
  const auto alerts = reports_of(hub, "linktap.valve.close_unconfirmed");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].device, "lt_A1");
  EXPECT_EQ(alerts[0].params,
            (std::map<std::string, std::string>{{"attempts", "9"}, {"cause", "manual"}, {"secs", "300"}}));
}

TEST(LinkTapSupervision, AConfirmedCloseEndsAndALateOneCorrectsTheAlert) {
  struct Case {
    CloseRecord record;  // relative to T0
    std::int64_t confirmed_at_ms;
    const char* closed_line;
    bool corrected;
  } cases[] = {
      {{T0, T0, 1, CloseKind::manual, false},
       5'000,
       "linktap: A1 - the valve reports CLOSED (manual close confirmed after 2 attempt(s))",
       false},
      {{T0, T0 + 280'000, 9, CloseKind::flood, true},
       301'000,
       "linktap: A1 - the valve reports CLOSED (flood close confirmed after 9 attempt(s))",
       true},
  };
  for (const auto& c : cases) {
    ValveTestHub hub;
    auto watering = std::make_shared<std::atomic<bool>>(true);
    hub.gateway.set_responder(valves_watering(watering));
    LinkTapSupervisor supervisor(*hub.ctx, SupervisionSleeps{});
    ::testing::internal::CaptureStderr();
    hub.run(supervisor.sweep());
    hub.ctx->close_records.unshared()["A1"] = c.record;
    if (!c.record.alerted) {
      // Still watering at the first re-send; closed at the next look.
      hub.now_ms = T0 + c.confirmed_at_ms;
      hub.run(supervisor.sweep());
      hub.now_ms += 5'000;
    } else {
      hub.now_ms = T0 + c.confirmed_at_ms;
    }
    watering->store(false);
    hub.run(supervisor.sweep());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(hub.ctx->close_records.unshared().empty());
    EXPECT_TRUE(has_line(log, c.closed_line)) << log;
    EXPECT_EQ(has_line(log, "linktap: A1 - ...which corrects the alert sent at 300s; telling the owner"), c.corrected)
        << log;
    const auto late = reports_of(hub, "linktap.valve.close_confirmed_late");
    if (!c.corrected) {
      EXPECT_TRUE(late.empty());
      continue;
    }
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].params,
              (std::map<std::string, std::string>{{"attempts", "9"}, {"cause", "flood"}, {"secs", "301"}}));
  }
}

TEST(LinkTapSupervision, ASweepsReportsWaitUntilEveryCloseOfTheSweepWentOut) {
  ValveTestHub hub;
  hub.gateway.set_responder(valves_watering(std::make_shared<std::atomic<bool>>(true)));
  LinkTapSupervisor supervisor(*hub.ctx, SupervisionSleeps{});
  ::testing::internal::CaptureStderr();
  hub.run(supervisor.sweep());
  // A1's close is due its owner alert, B2's close its first resend, in the same sweep (A1 a cap's
  // close: a flood close of 9 attempts over 300 s would be due a resend too).
  auto& records = hub.ctx->close_records.unshared();
  records["A1"] = CloseRecord{hub.now_ms - 300'000, hub.now_ms - 20'000, 9, CloseKind::volume_cap, false};
  records["B2"] = CloseRecord{hub.now_ms - 5'000, hub.now_ms - 5'000, 1, CloseKind::flood, false};
  const auto before = hub.gateway.requests().size();

  // A report send that cannot finish, as with the cloud stuck: A1's alert must not hold up B2.
  auto sending = hub.run(hub.ctx->report_send_lock.lock());
  auto swept = hub.start(supervisor.sweep());
  // Two status reads, a close check of each valve, then B2's resend.
  ASSERT_TRUE(hub.gateway.wait_for_requests(before + 5, 10s));
  EXPECT_EQ(hub.gateway.bodies().back(), R"({"cmd":7,"dev_id":"B2","gw_id":"G1"})");
  sending.release();
  swept.get();
  // The sweep started the sender and did not wait for it: it asked for the lock first, so the
  // lock is ours once it is done.
  hub.run(hub.ctx->report_send_lock.lock()).release();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(has_line(log, "linktap: A1 - close STILL not confirmed after 300s")) << log;
  EXPECT_EQ(reports_of(hub, "linktap.valve.close_unconfirmed").size(), 1u);
  EXPECT_TRUE(has_line(log, "report(s) queued (failed to send: ")) << "sent at the sweep's end\n" << log;
  EXPECT_TRUE(hub.ctx->checkin_wake.try_take());
}

TEST(LinkTapSupervision, ASilentGatewayGoesOfflineAndARefusingOneCountsAsThere) {
  ValveTestHub hub;
  hub.gateway.set_responder([](const std::string&) { return std::string("no gateway here"); });
  LinkTapSupervisor supervisor(*hub.ctx, SupervisionSleeps{});
  ::testing::internal::CaptureStderr();
  const std::int64_t minute = 60'000;
  const std::int64_t sweeps_at[] = {0, 29, 30, 31};
  for (const auto at : sweeps_at) {
    hub.now_ms = T0 + at * minute;
    hub.run(supervisor.sweep());
  }
  EXPECT_EQ(supervisor.presence(), (GatewayPresence{T0, true}));
  const auto offline = reports_of(hub, "linktap.gateway.offline");
  ASSERT_EQ(offline.size(), 1u);
  EXPECT_EQ(offline[0].device, "lt_gw_G1");
  EXPECT_EQ(offline[0].params, (std::map<std::string, std::string>{{"host", hub.gateway.host()}, {"mins", "30"}}));

  // A refusal is an answer: back online, and no offline event while it keeps refusing.
  hub.gateway.set_responder([](const std::string&) { return FakeLinkTapGateway::http_reply(R"({"ret":4})"); });
  for (const std::int64_t at : {40, 80, 120}) {
    hub.now_ms = T0 + at * minute;
    hub.run(supervisor.sweep());
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  const auto online = reports_of(hub, "linktap.gateway.online");
  ASSERT_EQ(online.size(), 1u);
  EXPECT_EQ(online[0].params, (std::map<std::string, std::string>{{"host", hub.gateway.host()}, {"mins", "40"}}));
  EXPECT_EQ(reports_of(hub, "linktap.gateway.offline").size(), 1u);
  EXPECT_TRUE(has_line(log, fmt::format("linktap: gateway {} - linktap.gateway.offline", hub.gateway.host()))) << log;
  EXPECT_TRUE(has_line(log, fmt::format("linktap: gateway {} - linktap.gateway.online", hub.gateway.host()))) << log;
}

TEST(LinkTapSupervision, AWithdrawnConfigurationStopsSupervisionAndDropsItsCloses) {
  ValveTestHub hub;
  LinkTapSupervisor supervisor(*hub.ctx, SupervisionSleeps{});
  hub.run(supervisor.sweep());
  ASSERT_TRUE(hub.ctx->valve_state.unshared());
  hub.ctx->close_records.unshared()["A1"] = CloseRecord{T0, T0, 1, CloseKind::flood, false};
  HubConfig config = load_hub_config(hub.state.path());
  config.linktap.gwId.clear();  // the host stays, so no scan starts
  ASSERT_TRUE(save_hub_config(hub.state.path(), config));
  const auto before = hub.gateway.requests().size();

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(hub.run(supervisor.sweep()), 60s);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(hub.ctx->valve_state.unshared());
  EXPECT_TRUE(hub.ctx->close_records.unshared().empty());
  EXPECT_EQ(hub.gateway.requests().size(), before);
  EXPECT_TRUE(hub.held_reports().empty());
  EXPECT_TRUE(has_line(log, "linktap: the LinkTap configuration was withdrawn - valve supervision stops")) << log;
  EXPECT_TRUE(has_line(log, "linktap: 1 unconfirmed close(s) but no gateway is configured any more")) << log;
}

TEST(LinkTapSupervision, AHubStartedRunIsStoppedAtItsCap) {
  ValveTestHub hub;
  LinkTapSupervisor supervisor(*hub.ctx, SupervisionSleeps{});
  hub.run(supervisor.sweep());
  ASSERT_TRUE(plan_valve_run(hub.valve_state(), "A1", T0, RunMode::normal, 600, 10.0, false));
  // 2.6 gallons (9.84 l) at a gallon a minute: short of the 10 l cap, but within its 8 s lead.
  hub.gateway.set_responder([](const std::string& body) -> std::optional<std::string> {
    if (body.find(R"("cmd":3,"dev_id":"A1")") != std::string::npos) {
      return FakeLinkTapGateway::http_reply(
          R"({"ret":0,"dev_stat":[{"dev_id":"A1","is_watering":true,"volume":2.6,"speed":1.0}]})");
    }
    return FakeLinkTapGateway::http_reply(R"({"ret":0})");
  });
  hub.now_ms += 30'000;
  ::testing::internal::CaptureStderr();
  // The stop's close is supervised from here: the next look is due 5 s on.
  EXPECT_EQ(hub.run(supervisor.sweep()), 5s);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(has_line(log, "linktap: A1 - issuing stop (volume_cap)")) << log;
  EXPECT_EQ(count_of(hub.gateway.bodies(), R"({"cmd":7,"dev_id":"A1","gw_id":"G1"})"), 1u);
  EXPECT_EQ(hub.ctx->close_records.unshared().at("A1").kind, CloseKind::volume_cap);
}

}  // namespace
}  // namespace linktap_supervision_test
}  // namespace hub

namespace hub {
namespace {

using namespace valve_test;
using testing_support::FakeLinkTapGateway;

TEST(LinkTapSupervision, AGatewayGivenByItsAddressAloneIsAskedForItsIdAndValves) {
  ValveTestHub hub;
  HubConfig config = load_hub_config(hub.state.path());
  config.linktap = {hub.gateway.host(), "", {}};  // as the page hands it over
  hub.save(config);
  hub.gateway.set_responder([](const std::string& body) -> std::optional<std::string> {
    if (body == R"({"cmd":16})") return FakeLinkTapGateway::http_reply(R"({"ret":3,"gw_id":"G7"})");
    if (body == R"({"cmd":16,"gw_id":"G7"})") {
      return FakeLinkTapGateway::http_reply(R"({"ret":0,"gw_id":"G7","end_dev":["V1","V2"],"vol_unit":"L"})");
    }
    return FakeLinkTapGateway::http_reply(R"({"ret":0})");
  });
  LinkTapSupervisor supervisor(*hub.ctx, SupervisionSleeps{});
  ::testing::internal::CaptureStderr();
  hub.run(supervisor.sweep());
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(load_hub_config(hub.state.path()).linktap, (LinkTapConfig{hub.gateway.host(), "G7", {"V1", "V2"}}));
  EXPECT_NE(log.find(fmt::format("linktap: {} is gateway G7 with 2 valve(s) - saved", hub.gateway.host())),
            std::string::npos)
      << log;
  ASSERT_TRUE(hub.ctx->valve_state.unshared());
  EXPECT_EQ(hub.valve_state().gateway.gw_id, "G7");
  EXPECT_EQ(hub.valve_state().valves.size(), 2u);
}

TEST(LinkTapSupervision, ClosesCarriedOverTheStartAreSentBeforeAnySweep) {
  ValveTestHub hub;
  auto& records = hub.ctx->close_records.unshared();
  CloseRecord carried{T0, T0, 0, CloseKind::flood, false, "fl_0123456789abcdef"};
  records["B2"] = carried;
  records["A1"] = CloseRecord{T0 - 9'000, T0 - 4'000, 2, CloseKind::manual, false};  // of this run: left to the sweeps
  LinkTapSupervisor supervisor(*hub.ctx, SupervisionSleeps{});
  ::testing::internal::CaptureStderr();
  hub.run(supervisor.send_carried_closes());
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(hub.gateway.bodies(), std::vector<std::string>{R"({"cmd":7,"dev_id":"B2","gw_id":"G1"})"});
  EXPECT_NE(log.find("linktap: B2 - a flood close carried over from before the hub started - sending cmd 7 - gateway "
                     "took it"),
            std::string::npos)
      << log;
  const CloseRecord& sent = hub.ctx->close_records.unshared().at("B2");
  EXPECT_EQ(sent.attempts, 1u);
  EXPECT_EQ(sent.alarm_id, "fl_0123456789abcdef");
  EXPECT_EQ(hub.ctx->close_records.unshared().at("A1").attempts, 2u);
}

}  // namespace
}  // namespace hub
