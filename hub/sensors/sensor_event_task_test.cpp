/*
 * Runs the sensor report steps against a test hub whose gateway and cloud are local fake peers,
 * and checks what reached them, in which order, and what the hub still holds. Most tests go
 * through handle, which runs both steps and returns the log; the journal tests call
 * take_sensor_report, commit_alarms and the second step one by one, to look at the state between
 * them. The hub's clock stands still unless a test moves now_ms, so times and watch leases can be
 * compared exactly.
 */
#include "hub/sensors/sensor_event_task.hpp"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hub/core/hub_config.hpp"
#include "hub/sensors/alarm_journal.hpp"
#include "hub/valves/valve_close.hpp"
#include "testing/valve_test_hub.hpp"

namespace hub {
namespace {

using testing_support::FakeLinkTapGateway;
using valve_test::ValveTestHub;
using Texts = std::vector<std::string>;

// The valve test hub with a webhook secret, and a plain HTTP peer as the cloud, answering its
// sensor-event call and its batch call alike. Both peers note, in one shared list, what reached
// them and in which order.
class SensorEventTask : public ::testing::Test {
 protected:
  // The settings are added to the configuration the test hub already stored, so its gateway and
  // valves stay in place.
  SensorEventTask() {
    HubConfig config = load_hub_config(hub_.state.path());
    config.vid = "v1";
    config.shelly_secret = "s3cret";
    (void)save_hub_config(hub_.state.path(), config);
    hub_.ctx->api_base = "http://" + cloud_.host();
    cloud_.set_responder([this](const std::string& body) -> std::optional<std::string> {
      // Parsed without exceptions: a body that is not JSON gives a discarded value, which is no
      // object, and so counts as a single sensor event.
      const auto batch = nlohmann::json::parse(body, nullptr, false);
      if (batch.is_object() && batch.contains("items")) {
        note(fmt::format("batch of {}", batch["items"].size()));
      } else {
        note("sensor event");
      }
      return FakeLinkTapGateway::http_reply("{}", 200);
    });
    gateway_answer(R"({"ret":0})");
  }

  // Replaces the gateway's answer for the closes that follow. The body is captured by value
  // because the responder outlives this call.
  void gateway_answer(std::string body) {
    hub_.gateway.set_responder([this, body](const std::string&) -> std::optional<std::string> {
      // The hub waits for this answer, so the backlog cannot change while it is read.
      note(fmt::format("close, {} report(s) queued", hub_.ctx->report_backlog.unshared().size()));
      return FakeLinkTapGateway::http_reply(body);
    });
  }

  // Both peers' responders write to the list, so it is changed under the mutex, and order() hands
  // out a copy taken under the same mutex.
  void note(std::string what) {
    std::lock_guard lock(mutex_);
    order_.push_back(std::move(what));
  }
  Texts order() {
    std::lock_guard lock(mutex_);
    return order_;
  }

  // Runs both steps to their end and returns what they logged. GoogleTest allows one stderr
  // capture at a time, so a test that started its own must finish it before calling this.
  std::string handle(SensorEvent event, bool flood) {
    ::testing::internal::CaptureStderr();
    hub_.run(sensor_event_task(hub_.ctx, std::move(event), flood));
    return ::testing::internal::GetCapturedStderr();
  }

  // The vid and the secret match the stored configuration, and the device is the same throughout,
  // so repeated reports in a test come from one sensor.
  static SensorEvent report(std::string event, std::vector<std::pair<std::string, std::string>> params = {}) {
    return SensorEvent{"v1", std::move(event), "shellyflood-1", "s3cret", std::move(params)};
  }

  ValveTestHub hub_;
  FakeLinkTapGateway cloud_;
  std::mutex mutex_;
  Texts order_;
};

// The refusing gateway makes both closes fail, which puts two failure reports next to the flood
// and lets the order of all the calls be seen.
TEST_F(SensorEventTask, AFloodClosesEveryValveBeforeAnyReportGoesOut) {
  gateway_answer(R"({"ret":5})");  // the gateway refuses: both closes fail
  const std::string log = handle(report("water_leak"), true);
  EXPECT_EQ(hub_.gateway.bodies(),
            (Texts{R"({"cmd":7,"dev_id":"A1","gw_id":"G1"})", R"({"cmd":7,"dev_id":"B2","gw_id":"G1"})"}));
  // Both closes first; then their failures go out in one batch, then the flood itself.
  EXPECT_EQ(order(), (Texts{"close, 0 report(s) queued", "close, 0 report(s) queued", "batch of 2", "sensor event"}));
  // build_valve_state was not called, so the valves to close come from the stored configuration.
  EXPECT_NE(log.find("linktap: FLOOD SHUTOFF - the valve state is not built yet; closing every valve of the stored "
                     "configuration (2 valve(s))"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("linktap: flood shutoff -> A1 FAILED"), std::string::npos);
  EXPECT_NE(log.find("linktap: flood shutoff -> B2 FAILED"), std::string::npos);
  // The failures, in valve order; their close records stay for the retries.
  const auto batch = nlohmann::json::parse(cloud_.bodies().at(0));
  EXPECT_EQ(batch["items"], nlohmann::json::parse(R"([
      {"device":"lt_A1","event":"linktap.stop_failed","params":{"cause":"flood","error":"End device ID not found"}},
      {"device":"lt_B2","event":"linktap.stop_failed","params":{"cause":"flood","error":"End device ID not found"}}])"));
  // The batch was delivered, so the backlog is empty again, while the close records outlive it.
  EXPECT_TRUE(hub_.held_reports().empty());
  EXPECT_EQ(hub_.ctx->close_records.unshared().at("B2").kind, CloseKind::flood);
  // try_take uses up a wake that was given, so these two lines show that the valve side and the
  // check-in were both woken.
  EXPECT_TRUE(hub_.ctx->linktap_wake.try_take());
  EXPECT_TRUE(hub_.ctx->checkin_wake.try_take());
  EXPECT_TRUE(hub_.ctx->sensor_forward_queue.unshared().empty());
}

// The same flood is handled twice. The first accepted close of a valve is still in flight at the
// second report, so the gateway sees two closes in all, not four.
TEST_F(SensorEventTask, AFloodUsesTheValveStateAndACloseInFlightIsNotSentTwice) {
  hub_.build_valve_state();
  std::string log = handle(report("Flood"), true);
  EXPECT_NE(log.find("linktap: flood shutoff -> A1 command accepted"), std::string::npos) << log;
  EXPECT_EQ(log.find("stored configuration"), std::string::npos);
  log = handle(report("Flood"), true);
  EXPECT_NE(log.find("a flood close is already in flight (attempt 1) - not sending a second cmd 7"), std::string::npos);
  EXPECT_EQ(hub_.gateway.bodies().size(), 2u);
  // Both closes accepted, so nothing for the batch call; both floods forwarded.
  EXPECT_EQ(order(), (Texts{"close, 0 report(s) queued", "close, 0 report(s) queued", "sensor event", "sensor event"}));
  EXPECT_TRUE(hub_.held_reports().empty());
}

// With the gateway settings emptied there is nothing to close and no retry to wake for, but
// raising the flood and forwarding it do not depend on valves.
TEST_F(SensorEventTask, WithoutAGatewayTheFloodIsStillForwarded) {
  HubConfig config = load_hub_config(hub_.state.path());
  config.linktap = {};
  (void)save_hub_config(hub_.state.path(), config);
  const std::string log = handle(report("water_leak"), true);
  EXPECT_NE(log.find("linktap: FLOOD SHUTOFF requested but this hub has no gateway/valves configured"),
            std::string::npos);
  EXPECT_TRUE(hub_.gateway.bodies().empty());
  EXPECT_FALSE(hub_.ctx->linktap_wake.try_take());
  ASSERT_EQ(cloud_.requests().size(), 1u);
  // The flood is the hub's all the same, and the forward names it.
  const auto& floods = hub_.ctx->floods.unshared().floods;
  ASSERT_EQ(floods.size(), 1u);
  EXPECT_TRUE(cloud_.requests()[0].starts_with(fmt::format(
      "POST /api/shelly?vid=v1&device=shellyflood-1&event=water_leak&alarmId={}&k=s3cret HTTP/1.1", floods[0].id)))
      << cloud_.requests()[0];
}

// Nothing is expected to listen on port 1 of the loopback address, so the forward fails at once.
// The report stays queued with its one try counted, and both closes have gone out regardless.
TEST_F(SensorEventTask, WithTheCloudDownTheValvesCloseAndTheReportWaits) {
  hub_.ctx->api_base = "http://127.0.0.1:1";
  const std::string log = handle(report("water_leak"), true);
  EXPECT_EQ(hub_.gateway.bodies().size(), 2u);
  EXPECT_NE(log.find("shelly: forward of 'water_leak' failed to send: "), std::string::npos) << log;
  ASSERT_EQ(hub_.ctx->sensor_forward_queue.unshared().size(), 1u);
  EXPECT_EQ(hub_.ctx->sensor_forward_queue.unshared().front().attempts, 1u);
}

// Walks one flood through its life: taken, committed, sent, repeated and cleared. The file is read
// afresh at each stage, so the checks see what a restarted hub would find.
TEST_F(SensorEventTask, AFloodIsOnDiskOnceCommittedAndKeepsOneIdToItsAllClear) {
  const auto on_disk = [this] {
    return read_alarm_journal_text(testing_support::read_file(alarm_journal_path(hub_.state.path()))).journal;
  };
  ::testing::internal::CaptureStderr();
  const SensorEvent wet = report("flood.alarm");
  TakenReport taken = hub_.run(take_sensor_report(*hub_.ctx, wet, true));
  ASSERT_TRUE(taken.changed);
  EXPECT_FALSE(std::filesystem::exists(alarm_journal_path(hub_.state.path())));  // in memory only
  ASSERT_TRUE(hub_.run(commit_alarms(*hub_.ctx)));
  // Copied now, because taken is moved into the second step further down.
  const std::string id = taken.alarm_id;
  // Answerable now: the flood, both closes and the report are in the file.
  AlarmJournal journal = on_disk();
  ASSERT_EQ(journal.floods.floods.size(), 1u);
  EXPECT_EQ(journal.floods.floods[0].id, id);
  EXPECT_EQ(journal.floods.floods[0].sensor, "shellyflood-1");
  ASSERT_EQ(journal.closes.size(), 2u);
  for (const auto& [valve, record] : journal.closes) {
    EXPECT_EQ(record.kind, CloseKind::flood) << valve;
    EXPECT_EQ(record.alarm_id, id) << valve;
  }
  ASSERT_EQ(journal.forwards.size(), 1u);
  EXPECT_EQ(journal.forwards[0].alarm_id, id);
  // Taking and committing send nothing: the valves and the cloud are first contacted by the second
  // step.
  EXPECT_TRUE(hub_.gateway.requests().empty());
  EXPECT_TRUE(cloud_.requests().empty());

  hub_.run(sensor_event_task(hub_.ctx, std::move(taken)));
  EXPECT_EQ(hub_.gateway.bodies().size(), 2u);
  ASSERT_EQ(cloud_.requests().size(), 1u);
  EXPECT_NE(cloud_.requests()[0].find(fmt::format("&alarmId={}&k=s3cret ", id)), std::string::npos);
  // Delivered, so no longer on disk.
  EXPECT_TRUE(on_disk().forwards.empty());

  // More water from the same sensor is the same alarm; its all-clear ends it, under the same id.
  hub_.now_ms += 1'000;
  // Ends this test's own capture before handle starts another, and keeps the text for the log
  // checks at the end.
  std::string log = ::testing::internal::GetCapturedStderr();
  log += handle(report("flood.alarm"), true);
  hub_.now_ms += 1'000;
  log += handle(report("flood.alarm_off"), false);
  // Three forwards: the first flood, its repeat and the all-clear, all with the id given at the
  // first.
  ASSERT_EQ(cloud_.requests().size(), 3u);
  for (const auto& request : cloud_.requests()) {
    EXPECT_NE(request.find(fmt::format("&alarmId={}&k=", id)), std::string::npos) << request;
  }
  journal = on_disk();
  // The repeat joined the open flood instead of adding one, and a cleared flood stays in the
  // journal with its clearing time.
  ASSERT_EQ(journal.floods.floods.size(), 1u);
  const FloodAlarm& flood = journal.floods.floods[0];
  // Two wet reports; the all-clear is not counted. Nor does it move last_ms, which stays at the
  // repeat, one second after T0, while cleared_ms is two seconds after.
  EXPECT_EQ(flood.reports, 2u);
  EXPECT_EQ(flood.last_ms, valve_test::T0 + 1'000);
  EXPECT_EQ(flood.cleared_ms, valve_test::T0 + 2'000);
  EXPECT_EQ(flood.cleared_by, "flood.alarm_off");
  EXPECT_NE(log.find(fmt::format("alarms: flood {} raised by shellyflood-1 ('flood.alarm')", id)), std::string::npos)
      << log;
  EXPECT_NE(log.find(fmt::format("alarms: flood {} of shellyflood-1 cleared by 'flood.alarm_off'", id)),
            std::string::npos)
      << log;
}

TEST_F(SensorEventTask, AReportThatCannotBeWrittenIsSaidSoAndActedOnAllTheSame) {
  // A folder where the journal's temporary file goes: every write fails.
  auto temp = alarm_journal_path(hub_.state.path());
  temp += ".tmp";
  std::filesystem::create_directories(temp);
  ::testing::internal::CaptureStderr();
  const SensorEvent wet = report("water_leak");
  TakenReport taken = hub_.run(take_sensor_report(*hub_.ctx, wet, true));
  const auto saved = hub_.run(commit_alarms(*hub_.ctx));
  // The failed write comes back as an error for the caller to answer with; the taken report is
  // still complete, so the second step can run on it as usual.
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("could not write ")) << saved.error();
  hub_.run(sensor_event_task(hub_.ctx, std::move(taken)));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(hub_.gateway.bodies().size(), 2u);
  EXPECT_EQ(cloud_.requests().size(), 1u);
  EXPECT_NE(log.find("alarms: could not put the floods and closes on disk: could not write "), std::string::npos)
      << log;
}

// A clearing word alone is not enough: "button.push_off" leaves "button.push", which is no alarm,
// and "clear" leaves an empty name. "flood.cable_fault_off" fails too, because "flood.cable_fault"
// does not count as an alarm even with the ending gone.
TEST(AlarmAllClear, IsAnAlarmsNameThatEndsInOffOrSaysClearOrInactive) {
  const struct {
    const char* event;
    bool all_clear;
  } cases[] = {
      {"flood.alarm_off", true},
      {"water_leak_off", true},
      {"Leak.OFF", true},
      {"alarm_cleared", true},
      {"leak.inactive", true},
      {"flood.alarm", false},
      {"button.push_off", false},
      {"_off", false},
      {"clear", false},
      {"flood.cable_fault_off", false},
      {"smoke.alarm_test_off", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_alarm_all_clear(c.event), c.all_clear) << c.event;
}

TEST_F(SensorEventTask, MeasurementsAreKeptAndOnlyTheWorthwhileOnesForwarded) {
  // A first value of 20.0 sets neither temperature flag and has no earlier value to be compared
  // with, so it is kept but not sent.
  handle(report("temperature.measurement", {{"tC", "20.0"}, {"id", "0"}}), false);
  handle(report("humidity.measurement", {{"rh", "n/a"}}), false);
  EXPECT_TRUE(cloud_.requests().empty());
  EXPECT_FALSE(hub_.ctx->checkin_wake.try_take());
  const auto& live = hub_.ctx->live.unshared();
  EXPECT_EQ(live.latest_sensor_readings.at("shellyflood-1").event, "humidity.measurement");
  // The readings of one sensor are merged: tC and id come from the first report, rh from the
  // second, while the event name is that of the latest.
  EXPECT_EQ(live.latest_sensor_readings.at("shellyflood-1").params,
            (std::map<std::string, std::string>{{"id", "0"}, {"rh", "n/a"}, {"tC", "20.0"}}));
  // The mark exists, since the value went through the filter, but it has no last value because
  // nothing was reported.
  EXPECT_FALSE(live.reported_sensor_values.at("shellyflood-1|tC").last_value);

  // The last of two values counts: 11.7 V sets the low flags.
  handle(report("voltmeter.measurement", {{"v", "12.6"}, {"v", "11.7"}}), false);
  // 11.7 is under both 12.2 and 11.8, so both flags set and the value goes out although it is the
  // first one. Had 12.6 counted, nothing would have been sent.
  EXPECT_EQ(cloud_.requests().size(), 1u);
  // A live watch forwards every measurement, and the value becomes the one later ones are compared with.
  hub_.ctx->watch_lease_until_ms = valve_test::T0 + 1;
  // The lease ends one millisecond after the standing clock, so the watch is live for this report
  // and lets an unchanged 20.0 through.
  handle(report("temperature.measurement", {{"tC", "20.0"}}), false);
  EXPECT_EQ(cloud_.requests().size(), 2u);
  hub_.ctx->watch_lease_until_ms = 0;
  handle(report("temperature.measurement", {{"tC", "21.0"}}), false);
  handle(report("temperature.measurement", {{"tC", "20.5"}}), false);
  // From 20.0 to 21.0 is a full step of 1.0 and is sent. Back to 20.5 is a turn of 0.5, short of
  // the 1.5 a reversal needs, so the count rises by one only.
  EXPECT_EQ(cloud_.requests().size(), 3u);
  // Any other report wakes the check-in and is forwarded.
  handle(report("sensor alert"), false);
  EXPECT_EQ(cloud_.requests().size(), 4u);
  // The measurements before it left this wake alone, even those that were forwarded.
  EXPECT_TRUE(hub_.ctx->checkin_wake.try_take());
}

}  // namespace
}  // namespace hub
