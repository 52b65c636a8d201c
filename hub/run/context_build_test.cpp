// The shared context: what it takes from hub.json, and the two queue disciplines.

#include "hub/run/context_build.hpp"
#include "hub/state/hub_context.hpp"

#include <set>

#include <gtest/gtest.h>

#include "common/alarm_events.hpp"
#include "hub/core/hub_config.hpp"
#include "testing/temp_dir.hpp"

namespace {

using testing_support::TempDir;

// The config makes the round trip through save_hub_config and the builder's own load, so a field
// lost on either side fails here.
TEST(HubContext, TakesKeysAndSettingsFromHubJson) {
  TempDir state;
  hub::HubConfig config;
  config.member_keys = {{"k1", "u1", "owner"}};
  // 64 lower-case hex digits, the form checked_keys_signature accepts; a malformed value would
  // leave the signature empty and fail the comparison below.
  config.member_keys_sig = std::string(64, 'a');
  config.nonce_ping_secs = 25;
  hub::SensorJob job;
  job.id = "shellyflood-1";
  job.hosts = {"10.77.0.9"};
  job.addedAt = 1000;
  config.sensor_jobs = {job};
  ASSERT_TRUE(hub::save_hub_config(state.path(), config));
  auto ctx = hub::build_hub_context(state.path(), "https://cloud.invalid");
  EXPECT_EQ(ctx->member_keys.unshared(), config.member_keys);
  // The stored wiring jobs are shown from the first answer on.
  const auto& jobs = ctx->live_sensor_jobs.unshared();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs.at("shellyflood-1").state, "pending");
  EXPECT_EQ(jobs.at("shellyflood-1").added_at_ms, 1000);
  EXPECT_EQ(ctx->key_sync.unshared().signature, std::string(64, 'a'));
  // The builder sets only the signature and the last sync time, so the boot reason and the zero
  // refresh time are what a new KeySyncState starts with.
  EXPECT_EQ(ctx->key_sync.unshared().pending, hub::KeySyncReason::boot);
  EXPECT_EQ(ctx->key_sync.unshared().last_unknown_key_refresh_ms, 0);
  EXPECT_EQ(ctx->nonce_ping_secs, 25u);
  EXPECT_EQ(ctx->api_base, "https://cloud.invalid");
  EXPECT_EQ(ctx->report_seq, 1u);
  EXPECT_EQ(ctx->position_changed.revision(), 0u);
}

// The lengths 63 and 65 sit on either side of the accepted 64. The last case has 63 + 1 = 64
// characters, so only its "g" can get it refused.
TEST(HubContext, SignatureKeptOnlyAsLowerCaseHex) {
  const struct {
    std::string sig;
    bool kept;
  } cases[] = {{std::string(64, 'f'), true},
               {std::string(64, 'F'), false},
               {std::string(63, 'a'), false},
               {std::string(65, 'a'), false},
               {"", false},
               {std::string(63, 'a') + "g", false}};
  for (const auto& c : cases) EXPECT_EQ(hub::checked_keys_signature(c.sig).has_value(), c.kept) << c.sig;
}

// A complete bundle is laid out, with a version marker and an index page, so the empty web_version
// comes from the switch and not from a bundle that could not be found.
TEST(HubContext, WebAppIsNotLookedUpWhenTurnedOff) {
  TempDir state;
  testing_support::write_file(state / "web/current", "1.0.0");
  std::filesystem::create_directories(state / "web/1.0.0");
  testing_support::write_file(state / "web/1.0.0/index.html", "<html></html>");
  hub::HubConfig config;
  config.web_ui_disabled = true;
  ASSERT_TRUE(hub::save_hub_config(state.path(), config));
  auto ctx = hub::build_hub_context(state.path(), "https://cloud.invalid");
  EXPECT_FALSE(ctx->web_version.unshared().has_value());
  EXPECT_TRUE(ctx->web_ui_disabled);
}

TEST(HubContext, BootIdIsSixteenHexDigitsOfAVersionFourUuid) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string id = hub::new_boot_id();
    ASSERT_EQ(id.size(), 16u);
    // A UUID's version digit follows its first 8 + 4 = 12 hex digits. With the "hub_" prefix cut
    // off, that is index 12 of the id.
    EXPECT_EQ(id[12], '4');
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(id);
  }
  // Fifteen of the 16 digits are random, 60 bits, so a repeat within 20 ids would mean a broken
  // source rather than bad luck.
  EXPECT_EQ(seen.size(), 20u);
}

TEST(HubContext, ReportBacklogDropsTheOldest) {
  std::deque<hub::ReportItem> queue;
  // The return value is the number of items dropped. Items 0 to 239 fill the queue exactly to its
  // limit without loss; the next push drops item 0.
  for (int i = 0; i < 240; ++i) EXPECT_EQ(hub::push_report_sample(queue, {std::to_string(i), "e", {}}, 240), 0u);
  EXPECT_EQ(hub::push_report_sample(queue, {"240", "e", {}}, 240), 1u);
  EXPECT_EQ(queue.size(), 240u);
  EXPECT_EQ(queue.front().device, "1");
  EXPECT_EQ(queue.back().device, "240");
}

TEST(HubContext, ReportBacklogKeepsAlarmsOverSamples) {
  std::deque<hub::ReportItem> queue;
  hub::push_report_sample(queue, {"gps", "anchor.motion", {}}, 240);
  hub::push_report_sample(queue, {"s1", "flood.alarm", {}}, 240);
  // Two alarms and 238 samples make 240: the queue is now full, and each later push has to drop
  // something.
  for (int i = 0; i < 238; ++i) hub::push_report_sample(queue, {std::to_string(i), "gps.measurement", {}}, 240);
  // Minutes of samples while the cloud is away push out samples, never the alarms.
  for (int i = 238; i < 500; ++i) {
    EXPECT_EQ(hub::push_report_sample(queue, {std::to_string(i), "gps.measurement", {}}, 240), 1u);
  }
  ASSERT_EQ(queue.size(), 240u);
  EXPECT_EQ(queue[0].event, "anchor.motion");
  EXPECT_EQ(queue[1].event, "flood.alarm");
  // The 262 pushes from 238 to 499 each removed one sample, 0 to 261, which leaves 262 to 499
  // behind the two alarms.
  EXPECT_EQ(queue[2].device, "262");  // the oldest samples went, in order
  EXPECT_EQ(queue.back().device, "499");

  // Every one an alarm: the oldest goes.
  std::deque<hub::ReportItem> alarms;
  for (const char* event : {"zone.motion", "anchor.warn.motion", "anchor.motion"}) {
    hub::push_report_sample(alarms, {event, event, {}}, 2);
  }
  ASSERT_EQ(alarms.size(), 2u);
  EXPECT_EQ(alarms[0].event, "anchor.warn.motion");
  EXPECT_EQ(alarms[1].event, "anchor.motion");
}

TEST(HubContext, ReportAlarmsAreTheWatchAlarmsAndAlarmLikeEvents) {
  for (const char* event : {"anchor.motion", "anchor.warn.motion", "zone.motion", "flood.alarm", "leak.detected"}) {
    EXPECT_TRUE(hub::is_report_alarm(event)) << event;
  }
  // The watch alarms match by their whole name and exact case: a longer name or a capital letter
  // is not enough.
  for (const char* event :
       {"gps.measurement", "modem.measurement", "linktap.cycle.change", "anchor.motion.x", "Zone.motion"}) {
    EXPECT_FALSE(hub::is_report_alarm(event)) << event;
  }
}

TEST(HubContext, SensorQueueKeepsAlarmsOverOtherEvents) {
  // The device serves as a serial number, so the checks can tell which entry was dropped.
  const auto entry = [](std::string device, std::string event) {
    return hub::QueuedSensorEvent{{"", std::move(event), std::move(device), "", {}}, 0, 0};
  };
  std::deque<hub::QueuedSensorEvent> queue;
  queue.push_back(entry("0", "flood.alarm"));
  queue.push_back(entry("1", "humidity.measurement"));
  queue.push_back(entry("2", "leak.cable_fault"));  // a fault, but it names a leak: kept like an alarm
  // Entries 0 to 298 make 299, and the next push fills the queue to 300. Only 1 and 299 are not
  // alarm-like.
  for (int i = 3; i < 299; ++i) queue.push_back(entry(std::to_string(i), "flood.alarm"));
  queue.push_back(entry("299", "temperature.change"));
  // Unlike push_report_sample, this hands back the dropped entries themselves. The victim is the
  // oldest entry that is not alarm-like, so 1 goes although 0 is older.
  auto dropped = hub::push_sensor_report(queue, entry("300", "leak.detected"), 300);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].event.device, "1");
  dropped = hub::push_sensor_report(queue, entry("301", "water_leak"), 300);
  ASSERT_EQ(dropped.size(), 1u);
  // The only ordinary entry left goes, even though it is among the newest; from here on the queue
  // holds nothing but alarm-like events.
  EXPECT_EQ(dropped[0].event.device, "299");
  EXPECT_EQ(queue.size(), 300u);
  EXPECT_EQ(queue.front().event.device, "0");

  dropped = hub::push_sensor_report(queue, entry("302", "flood.alarm"), 300);  // every one an alarm: the oldest goes
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].event.device, "0");
  EXPECT_EQ(queue.back().event.device, "302");

  std::deque<hub::QueuedSensorEvent> small;
  EXPECT_TRUE(hub::push_sensor_report(small, entry("a", "x"), 300).empty());
}

// The alarm-like test is the wider one: each name that is an alarm here is alarm-like too, while
// names such as "flood.error" or "alarm_off" are only alarm-like. The queues go by the wider test,
// so an odd flood or leak name is not pushed out by routine readings.
TEST(HubContext, AlarmLikeEventsIncludeFaultyFloodNames) {
  const struct {
    const char* name;
    bool alarm, alarm_like;
  } cases[] = {
      {"flood.alarm", true, true},
      {"LEAK", true, true},
      {"flood.error", false, true},
      {"alarm_off", false, true},
      {"temperature.measurement", false, false},
      {"sensor.offline", false, false},
      {"smoke.alarm.mute", false, true},
      {"tamper", false, false},
      {"leak.change", false, true},
      {"cable.unplugged", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::is_alarm_event(c.name), c.alarm) << c.name;
    EXPECT_EQ(hub::is_alarm_like_event(c.name), c.alarm_like) << c.name;
  }
}

}  // namespace
