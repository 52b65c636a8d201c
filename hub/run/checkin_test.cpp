// The check-in loop on a clock of the test's own against the fake cloud on loopback in the test's
// own network namespace: virtual time jumps to each deadline, so nothing here waits for real.

#include "hub/run/checkin.hpp"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "hub/position/live_state.hpp"
#include "hub/valves/valve_state.hpp"
#include "hub/version.hpp"
#include "testing/cloud_test_hub.hpp"

namespace hub {
namespace {

using cloud_test::CloudTestHub;
using cloud_test::T0;
using nlohmann::json;
using std::chrono::seconds;
using steady = std::chrono::steady_clock;
using testing_support::FakeCloud;

// Thrown by VirtualClock::record from inside the loop's own wait, so it unwinds the otherwise
// endless coroutine and comes out of hub.run. It carries no data, as run_loop checks only its
// type.
struct StopLoop {};

NmeaFix fix_at(double lat, double lon) {
  NmeaFix fix;
  fix.lat = lat;
  fix.lon = lon;
  return fix;
}

// Jumps to each deadline at once (also moving the hub's wall clock), or ends a wait at once when a
// wake-up is stored; records every wait; ends the loop at the wait after `budget`.
class VirtualClock {
 public:
  // `budget` counts the waits that run to their end. With 1, the start wait ends, one check-in
  // runs, and the next wait is recorded but cut off.
  VirtualClock(CloudTestHub& hub, int budget) : hub_(hub), budget_(budget) {}

  // `woken` defaults to false, so an expected {45, 60} means a wait that began at 45 s, was to
  // last 60 s and that no wake-up ended.
  struct Wait {
    std::int64_t at_s;   // virtual seconds since the start when it began
    std::int64_t for_s;  // how long it was to last
    bool woken = false;
    bool operator==(const Wait&) const = default;
  };

  // The callbacks hold `this`, so the VirtualClock has to outlive the loop that runs on them. The
  // tests keep it as a local declared before run_loop.
  CheckinClock clock() {
    CheckinClock c;
    c.now = [this] { return start_ + elapsed_; };
    c.sleep_or_wake = [this](steady::time_point deadline, Notify& wake) { return sleep_or_wake(deadline, wake); };
    c.sleep = [this](steady::duration d) { return sleep(d); };
    c.wait_for_config = [this](WatchSignal::Subscriber&, Notify& wake) { return wait_for_config(wake); };
    return c;
  }

  // A wait with no timer, recorded as lasting this long.
  static constexpr std::int64_t forever = -1;
  // What changes hub.json while the loop waits for a change (nothing when unset).
  void on_config_wait(std::function<void()> change) { config_change_ = std::move(change); }

  std::vector<Wait> waits() {
    std::lock_guard lock(mutex_);
    return waits_;
  }

 private:
  // A deadline already behind virtual time gives a wait of zero, not a negative one. A stored
  // wake-up wins over the deadline and is consumed by try_take. Virtual time then stands still,
  // and the record keeps the length the wait would have had.
  boost::asio::awaitable<WaitOutcome> sleep_or_wake(steady::time_point deadline, Notify& wake) {
    const auto length = std::max(deadline - (start_ + elapsed_), steady::duration::zero());
    if (wake.try_take()) {
      record({now_s(), std::chrono::duration_cast<seconds>(length).count(), true});
      co_return WaitOutcome::woken;
    }
    // Recording comes before advancing: at_s has to be the moment the wait began, and when record
    // throws, both clocks stay at that moment.
    record({now_s(), std::chrono::duration_cast<seconds>(length).count(), false});
    advance(length);
    co_return WaitOutcome::timer;
  }
  boost::asio::awaitable<void> sleep(steady::duration d) {
    record({now_s(), std::chrono::duration_cast<seconds>(d).count(), false});
    advance(d);
    co_return;
  }
  // Virtual time does not move here, so a deadline the loop set earlier is still as far ahead when
  // this returns. Any outcome other than `woken` stands for a change of hub.json, even when no
  // callback is set.
  boost::asio::awaitable<WaitOutcome> wait_for_config(Notify& wake) {
    if (wake.try_take()) {
      record({now_s(), forever, true});
      co_return WaitOutcome::woken;
    }
    record({now_s(), forever, false});
    // Runs inside the wait, so whatever it saves is in place before the loop looks at the config
    // again.
    if (config_change_) config_change_();
    co_return WaitOutcome::timer;
  }

  std::int64_t now_s() const { return std::chrono::duration_cast<seconds>(elapsed_).count(); }
  // The wait is stored before the budget is checked, so the one that ends the loop also shows up
  // in waits(). With budget 1, the first leaves the size at 1 and passes; the second makes it 2
  // and throws. That is why the tests expect budget + 1 entries.
  void record(Wait w) {
    std::lock_guard lock(mutex_);
    waits_.push_back(w);
    if (static_cast<int>(waits_.size()) > budget_) throw StopLoop{};
  }
  // Both clocks have to move together: the loop's deadlines follow elapsed_, while the ages of
  // fixes and readings follow the hub's wall clock. After the start wait the wall clock reads T0 +
  // 45'000.
  void advance(steady::duration d) {
    elapsed_ += d;
    hub_.now_ms += std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  }

  CloudTestHub& hub_;
  int budget_;
  std::function<void()> config_change_;
  // An arbitrary origin. The tests see only differences from it, so its value never reaches an
  // expectation.
  steady::time_point start_ = steady::now();
  steady::duration elapsed_{};
  // Guards waits_: record appends under it and waits() copies under it.
  std::mutex mutex_;
  std::vector<Wait> waits_;
};

class CheckinLoop : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs without its fake cloud.
  void SetUp() override { ASSERT_TRUE(cloud.ready()); }

  // Runs the loop until it begins wait number budget + 1; the log meanwhile.
  std::string run_loop(VirtualClock& clock) {
    ::testing::internal::CaptureStderr();
    // The loop returning by itself, or ending with another exception, fails the test here. The
    // captured log is still returned, which also ends the capture.
    EXPECT_THROW(hub.run(checkin_loop_on(hub.ctx, clock.clock())), StopLoop);
    return ::testing::internal::GetCapturedStderr();
  }

  // Declared before `hub` and so destroyed after it: the cloud outlives the hub that talks to it.
  FakeCloud cloud;
  CloudTestHub hub;
};

// With no watch settings the wait after delivery is the idle pace, 10800 s, counted from the
// check-in at 45 s.
TEST_F(CheckinLoop, FirstKeyframeGoesOut45sAfterStart) {
  VirtualClock clock(hub, 1);
  run_loop(clock);
  EXPECT_EQ(clock.waits(), (std::vector<VirtualClock::Wait>{{0, 45}, {45, 10800}}));

  const auto batches = cloud.batches();
  ASSERT_EQ(batches.size(), 1u);
  // Compared as a whole string, so the order of the query parameters and their escaping are fixed
  // too.
  EXPECT_EQ(batches[0]["path"],
            "/api/agent/batch?vid=v-1&device=hub_0123456789abcdef01234567&t=tK%2B9%2Fx%3DQ&"
            "anchorsig=0&relay=1&autoupd=1");
  // The expected body below embeds this id, so it is read from the context. The fatal length check
  // keeps boot[12] in range.
  const std::string boot = hub.ctx->boot_id;
  ASSERT_EQ(boot.size(), 16u);
  EXPECT_EQ(boot[12], '4');
  // Compares the raw text, not parsed JSON: sorted keys, params sent as strings and an empty `ok`
  // array are all part of what is checked.
  EXPECT_EQ(batches[0]["raw"],
            R"({"agent":{"av":")" + std::string(hub_version) + R"(","tier":"hub"},"boot":")" + boot +
                R"(","items":[{"device":"hub_0123456789abcdef01234567","event":"hub.status","params":{)"
                R"("anchorsig":"0","name":"Blue Moon","platform":"linux","ver":")" +
                std::string(hub_version) + R"("}}],"kind":"keyframe","ok":[],"v":1})");
  // The wait that ends the loop throws before time moves, so this is the wall clock of the
  // check-in itself.
  EXPECT_EQ(hub.ctx->last_checkin_ms.load(), T0 + 45'000);
}

// The wake-up is stored before the loop starts, so the 45 s wait ends at virtual second 0. No
// spacing sleep is recorded between it and the check-in, and the next 10800 s count from 0.
TEST_F(CheckinLoop, AWakeUpChecksInAtOnce) {
  hub.ctx->checkin_wake.notify_one();
  VirtualClock clock(hub, 1);
  run_loop(clock);
  EXPECT_EQ(clock.waits(), (std::vector<VirtualClock::Wait>{{0, 45, true}, {0, 10800}}));
  EXPECT_EQ(cloud.batches().size(), 1u);
}

// The scripted answers are used up in order, and the third batch is then accepted. Starts add up
// as 0 + 45 = 45, 45 + 60 = 105 and 105 + 120 = 225. After the success the wait is 10800 s, where
// a third failure would have given 240.
TEST_F(CheckinLoop, FailuresBackOffAndASuccessResetsThePace) {
  ASSERT_TRUE(cloud.answer_batches(503));
  ASSERT_TRUE(cloud.answer_batches(404));
  VirtualClock clock(hub, 3);
  const std::string log = run_loop(clock);
  EXPECT_NE(log.find("hub: check-in failed (1): cloud answered HTTP 503 - retrying in 60s"), std::string::npos) << log;
  EXPECT_NE(log.find("hub: check-in failed (2): REFUSED by the cloud: HTTP 404 (device "
                     "hub_0123456789abcdef01234567) - retrying in 120s"),
            std::string::npos)
      << log;
  EXPECT_EQ(clock.waits(), (std::vector<VirtualClock::Wait>{{0, 45}, {45, 60}, {105, 120}, {225, 10800}}));
  EXPECT_EQ(cloud.batches().size(), 3u);
}

// HTTP 200 makes the batch delivered even though the cloud turned down one of its items: `failed`
// leads to a log line naming what the batch carried, as event@device, not to a retry.
TEST_F(CheckinLoop, AnswerMembersAreAppliedAndRejectionsLogged) {
  ASSERT_TRUE(cloud.answer_batches(200, R"({"autoUpdate":true,"heardAgo":1,"relayUp":false,"failed":1})"));
  VirtualClock clock(hub, 1);
  const std::string log = run_loop(clock);
  for (const char* line :
       {"hub: automatic updates are ON for this vessel",
        "hub: the cloud understands heardAgoS - resent readings now carry their age",
        "hub: the cloud holds no relay socket for us - dropping ours and reconnecting",
        "hub: cloud rejected 1 of 1 report(s) in a delivered batch: hub.status@hub_0123456789abcdef01234567"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

// The ids leave pending_acks with the first batch, return to it on the 503 and go out again with
// the retry 60 s later. Only the delivered batch leaves the list empty.
TEST_F(CheckinLoop, AcknowledgementsRideTheFirstBatchAndComeBackWhenItFails) {
  hub.ctx->pending_acks.unshared() = {"c1", "c2"};
  ASSERT_TRUE(cloud.answer_batches(503));
  VirtualClock clock(hub, 2);
  run_loop(clock);
  const auto batches = cloud.batches();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(testing_support::batch_query_value(batches[0], "ack"), "c1,c2");
  EXPECT_EQ(testing_support::batch_query_value(batches[1], "ack"), "c1,c2");
  EXPECT_TRUE(hub.ctx->pending_acks.unshared().empty());
}

// Two config waits at second 0, then the start wait, then the normal pace, which makes four
// entries for a budget of 3.
TEST_F(CheckinLoop, AnUnregisteredHubWaitsForItsRegistrationWithNoTimerAndPostsNothingMeanwhile) {
  auto config = cloud_test::registered_config();
  config.enabled = false;
  hub.save(config);
  VirtualClock clock(hub, 3);
  int changes = 0;
  clock.on_config_wait([&] {
    // A change of hub.json alone does not mean the hub is registered: the loop has to check again
    // and go back to waiting.
    if (++changes != 2) return;  // the first change leaves the hub unregistered
    EXPECT_TRUE(cloud.batches().empty());
    config.enabled = true;
    hub.save(config);
  });
  constexpr auto forever = VirtualClock::forever;
  run_loop(clock);
  // Registered once the start deadline is still ahead: the check-in keeps it.
  EXPECT_EQ(clock.waits(), (std::vector<VirtualClock::Wait>{{0, forever}, {0, forever}, {0, 45}, {45, 10800}}));
  EXPECT_EQ(cloud.batches().size(), 1u);
}

// The wake-up is spent on the first wait, so the second is recorded as not woken. Being asked for
// a check-in does not get around the registration check.
TEST_F(CheckinLoop, AWakeUpWhileUnregisteredLooksAgainAndWaitsOn) {
  auto config = cloud_test::registered_config();
  config.enabled = false;
  hub.save(config);
  hub.ctx->checkin_wake.notify_one();
  VirtualClock clock(hub, 1);
  run_loop(clock);
  constexpr auto forever = VirtualClock::forever;
  EXPECT_EQ(clock.waits(), (std::vector<VirtualClock::Wait>{{0, forever, true}, {0, forever}}));
  EXPECT_TRUE(cloud.batches().empty());
}

// The item count is 1 status + 1 valve + 117 numbered fixes + "old-ok" = 120, which chunks of 50
// split into 50, 50 and 20.
TEST_F(CheckinLoop, KeyframeCarriesValvesAndFreshFixesInChunksAndRecordsBaselines) {
  auto state = new_linktap_state({"10.77.0.9", "G1"}, {"A1"}, ValveProfile{600, 0, false});
  // `signal` is stored here but must not appear in the valve's item below, which carries
  // `watering` alone.
  state.valves["A1"].last_params = ReportParams{{"watering", "1"}, {"signal", "80"}};
  hub.ctx->valve_state.unshared() = std::move(state);
  auto& position = hub.ctx->live.unshared().position;
  // Fix ages are measured when the keyframe is built, 45 s after T0, so the limits below are set
  // from that moment.
  const std::int64_t at = T0 + 45'000;  // the check-in's time
  for (int i = 0; i < 117; ++i) {
    position.device_fixes[fmt::format("g{:03}", i)] = DeviceFix{fix_at(51.5, -0.1234567), at};
  }
  // The age limit is inclusive: exactly 3'600'000 ms still goes out, and one millisecond more, as
  // in "old-no", does not.
  position.device_fixes["old-ok"] = DeviceFix{fix_at(1, 2), at - 3'600'000};
  position.device_fixes["old-no"] = DeviceFix{fix_at(1, 2), at - 3'600'001};
  position.device_fixes["anchored"] = DeviceFix{fix_at(1, 2), at};
  position.watch_states["anchored"].anchor_armed = true;  // anchored and at rest: the heartbeat covers it
  hub.ctx->pending_acks.unshared() = {"c1"};

  // Budget 1 is enough for three batches, because the chunks of one check-in follow each other
  // with no wait between them.
  VirtualClock clock(hub, 1);
  run_loop(clock);
  const auto batches = cloud.batches();
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0]["body"]["items"].size(), 50u);
  EXPECT_EQ(batches[1]["body"]["items"].size(), 50u);
  EXPECT_EQ(batches[2]["body"]["items"].size(), 20u);  // status, valve, 117 + 1 fixes
  for (const auto& b : batches) EXPECT_EQ(b["body"]["kind"], "keyframe");
  // The acknowledgements go with the first chunk only; repeating them on the others would send
  // them twice.
  EXPECT_EQ(testing_support::batch_query_value(batches[0], "ack"), "c1");
  EXPECT_FALSE(testing_support::batch_query_value(batches[1], "ack"));

  const auto& items = batches[0]["body"]["items"];
  EXPECT_EQ(items[0]["event"], "hub.status");
  EXPECT_EQ(items[1], json::parse(R"({"device":"lt_A1","event":"linktap.measurement","params":{"watering":"1"}})"));
  // Coordinates travel as text with six decimals, so -0.1234567 is rounded to -0.123457.
  EXPECT_EQ(items[2], json::parse(R"({"device":"g000","event":"gps.measurement",)"
                                  R"("params":{"anchorsig":"0","lat":"51.500000","lon":"-0.123457"}})"));
  std::vector<std::string> devices;
  for (const auto& b : batches) {
    for (const auto& item : b["body"]["items"]) devices.push_back(item["device"]);
  }
  EXPECT_NE(std::find(devices.begin(), devices.end(), "old-ok"), devices.end());
  EXPECT_EQ(std::find(devices.begin(), devices.end(), "old-no"), devices.end());
  EXPECT_EQ(std::find(devices.begin(), devices.end(), "anchored"), devices.end());

  // The position baseline keeps the full value, not the rounded text that was sent. "g116" had no
  // watch state before the check-in, so recording created one; "old-no" was not sent and gets
  // none.
  const auto& live = hub.ctx->live.unshared();
  EXPECT_EQ(live.reported_valve_flags.at("lt_A1").watering, "1");
  EXPECT_EQ(live.position.watch_states.at("g116").last_sample_position, (GeoPoint{51.5, -0.1234567}));
  EXPECT_FALSE(live.position.watch_states.contains("old-no"));
}

// Only r1 meets every condition for a router item: r2 is disabled, r3 has an empty agentToken and
// r4 has no reading.
TEST_F(CheckinLoop, KeyframeCarriesReportingRoutersAndSensorsAndMovesTheirBaselines) {
  auto config = cloud_test::registered_config();
  for (const auto& [id, enabled, agent] : {std::tuple{"r1", true, "a1"}, std::tuple{"r2", false, "a2"},
                                           std::tuple{"r3", true, ""}, std::tuple{"r4", true, "a4"}}) {
    RouterConfig router;
    router.id = id;
    router.enabled = enabled;
    router.agentToken = agent;
    config.routers.push_back(router);
  }
  hub.save(config);
  auto& live = hub.ctx->live.unshared();
  const ReportParams reading{
      {"up", "1"}, {"wan", "cell"}, {"signal", "-70"}, {"operator", "Telia"}, {"wanKb_wan1", "10"}};
  for (const char* id : {"r1", "r2", "r3"}) live.router_params[id] = reading;  // r4 has no reading yet
  // This counter, not the reading's `wanKb_wan1`, is the source of `wanKb_cellular` in the item.
  live.router_wan_kb["r1"] = 10;
  // Heard at T0 and sent 45 s later, hence heardAgoS "45" below.
  live.latest_sensor_readings["s1"] = SensorReading{"temperature.change", {{"tC", "21.5"}, {"rh", "n/a"}}, T0};
  live.latest_sensor_readings["s0"] = SensorReading{"flood.alarm", {{"flood", "1"}}, 0};  // never heard: no age
  // Set up front because the age is added only for a cloud known to read it; in the running hub a
  // `heardAgo` answer is what reveals that.
  hub.ctx->cloud_reads_heard_ago = true;

  VirtualClock clock(hub, 1);
  run_loop(clock);
  const auto batches = cloud.batches();
  ASSERT_EQ(batches.size(), 1u);
  const auto& items = batches[0]["body"]["items"];
  // The status, r1 and the two sensors. s0 comes before s1 although it was stored second.
  ASSERT_EQ(items.size(), 4u) << items.dump();
  EXPECT_EQ(items[0]["event"], "hub.status");
  // Without a live watch the radio detail stays home; the traffic read so far goes with it.
  EXPECT_EQ(items[1], json::parse(R"({"device":"r1","event":"modem.measurement",)"
                                  R"("params":{"operator":"Telia","up":"1","wan":"cell","wanKb_cellular":"10"}})"));
  EXPECT_EQ(items[2], json::parse(R"({"device":"s0","event":"flood.alarm","params":{"flood":"1"}})"));
  EXPECT_EQ(items[3], json::parse(R"({"device":"s1","event":"temperature.change",)"
                                  R"("params":{"heardAgoS":"45","rh":"n/a","tC":"21.5"}})"));

  EXPECT_EQ(live.router_uplinks.at("r1"), (UplinkState{"1", "cell", std::nullopt}));
  EXPECT_FALSE(live.router_uplinks.contains("r2"));
  // The 10 kB the item reported are taken off the counter, so the next report does not count them
  // again.
  EXPECT_EQ(live.router_wan_kb.at("r1"), 0u);
  EXPECT_EQ(live.reported_sensor_values.at("s1|tC").last_value, 21.5);
  // "n/a" is still sent in the item, but it is no number and so leaves no baseline.
  EXPECT_FALSE(live.reported_sensor_values.contains("s1|rh"));
}

// The backlog entry goes out as a batch of kind "delta", which tells it apart from the keyframe
// before it.
TEST_F(CheckinLoop, ADeliveredCheckInFlushesTheBacklogThenTheSensorQueue) {
  auto config = cloud_test::registered_config();
  config.shelly_secret = "s3cret";
  hub.save(config);
  hub.ctx->report_backlog.unshared().push_back({"r1", "modem.measurement", {{"operator", "Telia"}}});
  hub.ctx->sensor_forward_queue.unshared().push_back(
      QueuedSensorEvent{SensorEvent{"v-1", "water_leak", "shellyflood-1", "s3cret", {}}, T0, 0});

  VirtualClock clock(hub, 1);
  run_loop(clock);
  std::vector<std::string> order;
  // events() holds batches and sensor posts in one sequence, which is what lets the order between
  // the two be checked.
  for (const auto& e : cloud.events()) {
    if (e["kind"] == "batch") order.push_back(e["body"]["kind"]);
    if (e["kind"] == "sensor") order.push_back("sensor");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"keyframe", "delta", "sensor"}));
  EXPECT_TRUE(hub.ctx->report_backlog.unshared().empty());
  EXPECT_TRUE(hub.ctx->sensor_forward_queue.unshared().empty());
}

// The 503 ends this check-in before the flush: the keyframe stays the only batch, and the backlog
// entry waits for a later delivery.
TEST_F(CheckinLoop, AFailedCheckInFlushesNothing) {
  hub.ctx->report_backlog.unshared().push_back({"r1", "modem.measurement", {{"operator", "Telia"}}});
  ASSERT_TRUE(cloud.answer_batches(503));
  VirtualClock clock(hub, 1);
  run_loop(clock);
  ASSERT_EQ(cloud.batches().size(), 1u);
  EXPECT_EQ(cloud.batches()[0]["body"]["kind"], "keyframe");
  EXPECT_EQ(hub.ctx->report_backlog.unshared().size(), 1u);
}

// Calls the recording directly, with no loop or cloud. The items are left empty because only the
// baselines matter to it.
TEST(CheckinBaselines, TrafficReadMeanwhileStaysAndAValueChangeKeepsItsDirection) {
  LiveState live;
  live.router_wan_kb = {{"r1", 13}, {"r2", 5}};
  live.reported_sensor_values["s1|tC"].last_value = 20.0;
  live.reported_sensor_values["s1|v"].last_value = 12.0;
  live.reported_sensor_values["s1|v"].direction = ValueDirection::down;
  const std::vector<KeyframeEntry> entries = {
      {{}, {UplinkBaseline{"r1", {}, 10}, UplinkBaseline{"r2", {}, 10}}},
      {{}, {SensorValueBaseline{"s1|tC", 21.5}, SensorValueBaseline{"s1|v", 12.0}, SensorValueBaseline{"s2|rh", 60}}}};
  record_report_baselines(live, entries);
  EXPECT_EQ(live.router_wan_kb.at("r1"), 3u);  // grew from 10 to 13 while the batch was on its way
  // 5 - 10 has to stop at 0: the counter is unsigned, and a plain subtraction would wrap to a huge
  // amount of traffic.
  EXPECT_EQ(live.router_wan_kb.at("r2"), 0u);
  // 20.0 to 21.5 is a rise, so the direction becomes `up`. "s2|rh" below has no earlier value to
  // compare with and stays at `none`.
  EXPECT_EQ(live.reported_sensor_values.at("s1|tC").direction, ValueDirection::up);
  EXPECT_EQ(live.reported_sensor_values.at("s1|v").direction, ValueDirection::down);  // unchanged value
  EXPECT_EQ(live.reported_sensor_values.at("s2|rh").last_value, 60.0);
  EXPECT_EQ(live.reported_sensor_values.at("s2|rh").direction, ValueDirection::none);

  // "n/a" is dropped as not numeric and "tCx" because names have to match exactly, not by prefix,
  // which leaves two of the four params.
  const auto baselines = sensor_baselines_from_params("s1", {{"tC", "21.5"}, {"rh", "n/a"}, {"v", "12"}, {"tCx", "3"}});
  ASSERT_EQ(baselines.size(), 2u);
  EXPECT_EQ(baselines[0].key, "s1|tC");
  EXPECT_EQ(baselines[0].value, 21.5);
  EXPECT_EQ(baselines[1].key, "s1|v");
  EXPECT_EQ(baselines[1].value, 12.0);
}

// Pure functions of the failure count and the settings, so no clock is needed.
TEST(CheckinPace, CadenceAndRetryFollowTheWatch) {
  AnchorWatchSettings anchor;
  anchor.anchor_armed = true;
  anchor.sig = 7;
  AnchorWatchSettings zone;
  zone.zone_armed = true;
  zone.sig = 8;
  EXPECT_EQ(checkin_cadence_secs(anchor), 900u);
  EXPECT_EQ(checkin_cadence_secs(zone), 3600u);
  EXPECT_EQ(checkin_cadence_secs(std::nullopt), 10800u);

  // The wait doubles from 60 s; the fifth would be 960 and is capped at 900. An armed zone leaves
  // this schedule as it is, while an armed anchor holds it at 60 s however many failures there
  // were.
  const std::uint64_t expected[] = {60, 120, 240, 480, 900, 900};
  for (std::uint32_t f = 1; f <= 6; ++f) {
    EXPECT_EQ(checkin_retry_wait_secs(f, std::nullopt), expected[f - 1]) << f;
    EXPECT_EQ(checkin_retry_wait_secs(f, zone), expected[f - 1]) << f;
    EXPECT_EQ(checkin_retry_wait_secs(f, anchor), 60u) << f;
  }
  // The largest possible count must still give the cap: doubling once per failure without a bound
  // would overflow long before this.
  EXPECT_EQ(checkin_retry_wait_secs(UINT32_MAX, std::nullopt), 900u);
}

}  // namespace
}  // namespace hub
