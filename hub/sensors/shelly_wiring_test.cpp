/*
 * Runs the wiring attempt against a fake sensor and checks the calls the sensor saw, the hooks it
 * ends up with, and the status or error handed back. A job is built, the coroutine is run to its
 * end, and the status is unpacked from the result, so a test is mostly a sensor setup and its
 * expectations. The order of calls is part of what is tested, because the method names are
 * compared as one whole list. The later tests need no sensor: they feed JSON straight to the
 * functions that match ids and compare URL lists.
 */
#include "hub/sensors/shelly_wiring.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/fake_shelly.hpp"
#include "testing/sensor_test_support.hpp"

namespace hub {
namespace {

using Json = nlohmann::json;
using Texts = std::vector<std::string>;
using sensor_test::run_task;
using testing_support::FakeShelly;

constexpr std::int64_t now_ms = 1'767'225'600'000;

// Bluetooth is to be switched off unless a test passes false, which is why the call lists of wired
// jobs go on to BLE.SetConfig. The job is added five seconds before now_ms, so a mix-up of the
// added and wired times would show.
SensorJob job_for(std::string id, std::vector<DesiredHook> hooks, std::string password = "", bool ble_off = true) {
  SensorJob job;
  job.id = std::move(id);
  job.hooks = std::move(hooks);
  job.password = std::move(password);
  job.bleOff = ble_off;
  job.addedAt = now_ms - 5000;
  return job;
}

WiringResult wire(const FakeShelly& sensor, const SensorJob& job) {
  const auto client = sensor_test::sensor_client();
  return run_task(wire_shelly_sensor(sensor.host(), now_ms, client, job));
}

// EXPECT_NE does not stop the test, so a result of another kind is reported here and an empty
// status is returned. The caller's checks then run on, and fail, without reading through a null
// pointer.
SensorJobStatus outcome_of(const WiringResult& result) {
  const auto* status = std::get_if<SensorJobStatus>(&result);
  EXPECT_NE(status, nullptr);
  return status ? *status : SensorJobStatus{};
}

// Three destinations over two events: two URLs for the alarm and one for the all-clear. The "of 3
// destinations" in the sentences below comes from here; a job given two_hooks[0] alone has 2.
const std::vector<DesiredHook> two_hooks = {{"flood.alarm", {"http://10.77.0.1:8722/api/hub/shelly?k=s", "http://x/b"}},
                                            {"flood.alarm_off", {"http://x/c"}}};

TEST(ShellyWiring, AFreshProtectedSensorGetsItsHooksVerifiedAndBluetoothOff) {
  FakeShelly sensor(FakeShelly::Options().with_password("s3cret").with_restart_required());
  const auto outcome = outcome_of(wire(sensor, job_for("shellyflood-a1b2c3d4e5f6", two_hooks, "s3cret")));
  // Neither hook exists yet, so each event costs one create, and the lists after them read the
  // hooks back. The reboot comes last because this fake reports that a restart is required; the
  // fakes without that option end at BLE.SetConfig.
  EXPECT_EQ(sensor.methods(), (Texts{"Shelly.GetDeviceInfo", "Webhook.List", "Webhook.Create", "Webhook.Create",
                                     "Webhook.List", "Webhook.List", "BLE.SetConfig", "Shelly.Reboot"}));
  EXPECT_EQ(outcome.state, "wired");
  EXPECT_EQ(outcome.host, sensor.host());
  EXPECT_EQ(outcome.wired_at_ms, now_ms);
  EXPECT_EQ(outcome.added_at_ms, now_ms - 5000);
  EXPECT_EQ(outcome.confirmed, (Texts{"http://10.77.0.1:8722/api/hub/shelly?k=s", "http://x/b", "http://x/c"}));
  EXPECT_TRUE(outcome.ble_disabled);
  EXPECT_FALSE(outcome.last_error);
  const Json hooks = sensor.hooks();
  ASSERT_EQ(hooks.size(), 2u);
  EXPECT_EQ(hooks[0]["name"], "saltwhistler");
  EXPECT_EQ(hooks[0]["event"], "flood.alarm");
  // The calls that change the sensor, exactly as sent.
  const auto received = sensor.received();
  std::vector<Json> changes;
  for (const auto& r : received) {
    // Requests answered with another status than 200, such as a call challenged for the password,
    // are skipped. Of the eight methods above, the three lists drop out too.
    if (r.http_status == 200 && r.request["method"] != "Webhook.List") changes.push_back(r.request["params"]);
  }
  // The five left are the device information at index 0, the creates at 1 and 2, BLE.SetConfig at
  // 3 and the reboot at 4. A new call in the attempt shifts these indexes.
  ASSERT_EQ(changes.size(), 5u);
  EXPECT_EQ(changes[1], Json::parse(R"({"cid":0,"enable":true,"event":"flood.alarm","name":"saltwhistler",)"
                                    R"("urls":["http://10.77.0.1:8722/api/hub/shelly?k=s","http://x/b"]})"));
  EXPECT_EQ(changes[3], Json::parse(R"({"config":{"enable":false,"rpc":{"enable":false}}})"));
}

TEST(ShellyWiring, AHookTheSensorHasIsUpdatedKeepingItsOtherUrls) {
  FakeShelly sensor;
  sensor.set_hooks(Json::parse(R"([{"id":4,"event":"flood.alarm","urls":["http://x/b","http://other/z",7]},
                                   {"id":5,"event":"flood.alarm_off","urls":["http://x/c"]}])"));
  const auto outcome = outcome_of(wire(sensor, job_for("A1B2C3D4E5F6", two_hooks, "", false)));
  EXPECT_EQ(sensor.methods(), (Texts{"Shelly.GetDeviceInfo", "Webhook.List", "Webhook.Update", "Webhook.Update",
                                     "Webhook.List", "Webhook.List"}));
  EXPECT_EQ(sensor.received()[2].request["params"],
            Json::parse(R"({"enable":true,"id":4,"urls":["http://10.77.0.1:8722/api/hub/shelly?k=s","http://x/b",)"
                        R"("http://other/z"]})"));
  EXPECT_EQ(outcome.state, "wired");
  EXPECT_EQ(outcome.confirmed.size(), 3u);
  EXPECT_FALSE(outcome.ble_disabled);
}

TEST(ShellyWiring, ASensorThatKeepsOneUrlPerHookGetsAHookPerDroppedUrl) {
  FakeShelly sensor(FakeShelly::Options().with_caps(1, 20));
  const auto outcome = outcome_of(wire(sensor, job_for("shellyflood-a1b2c3d4e5f6", {two_hooks[0]})));
  EXPECT_EQ(sensor.methods(), (Texts{"Shelly.GetDeviceInfo", "Webhook.List", "Webhook.Create", "Webhook.List",
                                     "Webhook.Create", "Webhook.List", "BLE.SetConfig"}));
  EXPECT_EQ(outcome.state, "wired");
  EXPECT_EQ(sensor.hooks().size(), 2u);
  EXPECT_EQ(sensor.hooks()[1]["urls"], Json::array({"http://x/b"}));
}

TEST(ShellyWiring, FullHookSlotsFailTheJobWithoutTouchingBluetooth) {
  // One slot for one URL: the first create fills it, and the extra hook for the dropped URL is
  // refused. That leaves 1 of 2 destinations, and the sensor's own words go in brackets at the end
  // of the sentence.
  FakeShelly sensor(FakeShelly::Options().with_caps(1, 1));
  const auto outcome = outcome_of(wire(sensor, job_for("shellyflood-a1b2c3d4e5f6", {two_hooks[0]})));
  EXPECT_EQ(outcome.state, "failed");
  EXPECT_EQ(outcome.last_error,
            "the sensor's hook slots are full: it kept 1 of 2 destinations (No free slots for hooks)");
  EXPECT_EQ(outcome.confirmed, (Texts{"http://10.77.0.1:8722/api/hub/shelly?k=s"}));
  // A failed job still names the destinations that did hold, but it has no wired time.
  EXPECT_FALSE(outcome.wired_at_ms);
  for (const auto& method : sensor.methods()) EXPECT_NE(method, "BLE.SetConfig");
}

// The sentence a failed job keeps names why: the sensor's own refusal, the slots it lacks, or a
// list that shows fewer than it was given with no refusal at all.
TEST(ShellyWiring, AFailedJobNamesWhatTheSensorRefused) {
  // With creates failing, nothing is kept. With one slot of five URLs, the alarm hook fits with
  // both its URLs and the all-clear finds no slot, so 2 of 3 hold. With zero URLs per hook, the
  // creates are taken but the list shows none, so there is no refusal to quote.
  const struct {
    const char* name;
    std::size_t urls_per_hook;
    std::size_t max_hooks;
    const char* failing;
    std::string expected;
  } cases[] = {
      {"a refusal in the sensor's words", 5, 20, "Webhook.Create",
       "the sensor refused a hook: Webhook.Create failed — it kept 0 of 3 destinations"},
      {"no room for a second hook", 5, 1, nullptr,
       "the sensor's hook slots are full: it kept 2 of 3 destinations (No free slots for hooks)"},
      {"a hook list that drops what it took", 0, 20, nullptr,
       "the sensor kept 0 of 3 destinations — its hook slots may be full"},
  };
  for (const auto& c : cases) {
    FakeShelly sensor(FakeShelly::Options().with_caps(c.urls_per_hook, c.max_hooks));
    // With no failing method named, the fake's two limits alone bring the failure about.
    if (c.failing) sensor.fail_method(c.failing);
    const auto outcome = outcome_of(wire(sensor, job_for("shellyflood-a1b2c3d4e5f6", two_hooks)));
    EXPECT_EQ(outcome.state, "failed") << c.name;
    EXPECT_EQ(outcome.last_error, c.expected) << c.name;
  }
}

// A sensor that answered as the device and then stops answering, or wants a password the job
// lacks or has wrong, ends the attempt at that call: nothing is written after it, and the sentence
// says which. Before, each of these ended "failed" as if its hook slots were full.
TEST(ShellyWiring, ASensorThatStopsAnsweringOrWantsAPasswordEndsTheAttemptSayingSo) {
  FakeShelly asleep;
  asleep.answer_device_info_only(true);
  const auto stopped = wire(asleep, job_for("shellyflood-a1b2c3d4e5f6", two_hooks));
  ASSERT_TRUE(std::holds_alternative<WiringError>(stopped));
  // Only the start of the sentence is compared; what follows the colon tells how the call failed
  // and is left open.
  EXPECT_TRUE(std::get<WiringError>(stopped).text.starts_with(asleep.host() +
                                                              " answered as the device, then stopped answering: "))
      << std::get<WiringError>(stopped).text;
  EXPECT_EQ(asleep.methods(), (Texts{"Shelly.GetDeviceInfo", "Webhook.List"}));

  // Both cases end in the same state, so that the job waits for a password, and only the sentence
  // tells a missing password from a wrong one.
  const struct {
    const char* password;
    const char* expected;
  } cases[] = {
      {"", "the sensor is locked with a password and the job has none — wire it again with its password"},
      {"wrong", "the sensor refused the password — wire it again with its password"},
  };
  for (const auto& c : cases) {
    FakeShelly locked(FakeShelly::Options().with_password("s3cret"));
    const auto outcome = outcome_of(wire(locked, job_for("shellyflood-a1b2c3d4e5f6", two_hooks, c.password)));
    EXPECT_EQ(outcome.state, "password") << c.password;
    EXPECT_EQ(outcome.last_error, c.expected) << c.password;
    EXPECT_EQ(outcome.host, locked.host());
    EXPECT_TRUE(outcome.confirmed.empty());
    EXPECT_FALSE(outcome.wired_at_ms);
    // The device information is answered without a sign-in, which is how the attempt knows it has
    // the right device before the password matters.
    EXPECT_EQ(locked.methods(), (Texts{"Shelly.GetDeviceInfo"})) << c.password;
    EXPECT_TRUE(locked.hooks().empty());
  }
}

TEST(ShellyWiring, AnotherDeviceOrNoDeviceChangesNothing) {
  FakeShelly sensor;
  // The id has the same model prefix but another hex tail. Matching on the prefix alone would
  // write hooks to a neighbour of the same model.
  const auto other = wire(sensor, job_for("shellyflood-000000000000", two_hooks));
  ASSERT_TRUE(std::holds_alternative<WiringError>(other));
  EXPECT_EQ(std::get<WiringError>(other).text, sensor.host() + " answered as a different device");
  EXPECT_EQ(sensor.methods(), (Texts{"Shelly.GetDeviceInfo"}));

  const auto client = sensor_test::sensor_client();
  // Port 1 on the loopback address is expected to have no listener, so the first call fails. The
  // result must be WiringNoAnswer, not WiringError: no device has answered at all, so there is
  // none to call different.
  const auto nobody = run_task(wire_shelly_sensor("127.0.0.1:1", now_ms, client, job_for("A1B2C3D4E5F6", two_hooks)));
  EXPECT_TRUE(std::holds_alternative<WiringNoAnswer>(nobody));
}

TEST(ShellyWiring, BluetoothThatWillNotSwitchOffLeavesTheSensorWired) {
  FakeShelly sensor;
  // Bluetooth is dealt with after the hooks are verified, so a failure there is told in last_error
  // and ble_disabled while the state stays "wired".
  sensor.fail_method("BLE.SetConfig");
  const auto outcome = outcome_of(wire(sensor, job_for("shellyflood-a1b2c3d4e5f6", {two_hooks[1]})));
  EXPECT_EQ(outcome.state, "wired");
  EXPECT_EQ(outcome.last_error, "hooks verified; Bluetooth could not be switched off: BLE.SetConfig failed");
  EXPECT_FALSE(outcome.ble_disabled);
}

TEST(ShellyWiring, TheDeviceIsKnownByItsIdOrMacInAnyCase) {
  // The match works on endings in both directions: "my-a1b2c3d4e5f6" ends with the device's MAC
  // once its colons are gone, and "e5f6" is the end of the device's id. One changed digit, or one
  // byte more at the end, is enough to fail.
  const Json info = Json::parse(R"({"id":"shellyflood-a1b2c3d4e5f6","mac":"A1:B2:C3:D4:E5:F6"})");
  const struct {
    const char* id;
    bool matches;
  } cases[] = {
      {"shellyflood-a1b2c3d4e5f6", true},
      {"ShellyFlood-A1B2C3D4E5F6", true},
      {"my-a1b2c3d4e5f6", true},
      {"A1B2C3D4E5F6", true},
      {"e5f6", true},
      {"shellyflood-a1b2c3d4e5f7", false},
      {"a1:b2:c3:d4:e5:f6:00", false},
  };
  for (const auto& c : cases) EXPECT_EQ(device_id_matches(info, c.id), c.matches) << c.id;
  EXPECT_FALSE(device_id_matches(Json::array(), "x"));
  // Members that are not text are not converted, so the number 7 does not match the id "7".
  EXPECT_FALSE(device_id_matches(Json::parse(R"({"id":7,"mac":null})"), "7"));
  // Any text ends with the empty string, so an empty id or mac has to be passed over; otherwise
  // this device would match every job.
  EXPECT_FALSE(device_id_matches(Json::parse(R"({"id":"","mac":""})"), "anything"));
}

TEST(ShellyWiring, AUrlMissingForOneEventIsConfirmedForNone) {
  const Json hooks = Json::parse(R"([{"event":"a","urls":["u"]}])");
  EXPECT_TRUE(missing_hook_urls(hooks, {"a", {"u"}}).empty());
  // The URL is on the sensor, but for event "a", which does nothing for "b". The repeat is kept,
  // so the result has as many entries as there are destinations to count.
  EXPECT_EQ(missing_hook_urls(hooks, {"b", {"u", "u"}}), (Texts{"u", "u"}));
  // Here a URL the hook already has is not added again: "u" is in the wanted list, so the merge
  // stays at two.
  EXPECT_EQ(merged_hook_urls({"a", {"v", "u"}}, hooks[0]), Json::array({"v", "u"}));
}

using nlohmann::json;

// Two well-formed "flood" hooks among entries that must be passed over without an exception: a
// number in a URL list, a plain string in place of a list, a hook with no event and an element
// that is no object. "Flood" is there to show that events are compared by exact letter case.
const json device_hooks = json::parse(R"([
  {"event":"flood","urls":["http://h/a",7,"http://h/b"]},
  {"event":"Flood","urls":["http://h/c"]},
  {"event":"temp","urls":["http://h/d"]},
  {"event":"flood","urls":"http://h/e"},
  {"urls":["http://h/f"]},
  "junk",
  {"event":"flood","urls":["HTTP://H/G"]}
])");

TEST(ShellyWiring, ExistingHookUrls) {
  // URLs from several hooks of the event are joined in list order, with their letters left as the
  // device gave them.
  EXPECT_EQ(existing_hook_urls(device_hooks, "flood"), (Texts{"http://h/a", "http://h/b", "HTTP://H/G"}));
  EXPECT_EQ(existing_hook_urls(device_hooks, "temp"), (Texts{"http://h/d"}));
  EXPECT_TRUE(existing_hook_urls(device_hooks, "smoke").empty());
  EXPECT_TRUE(existing_hook_urls(json::object(), "flood").empty());
}

TEST(ShellyWiring, MissingDesiredHook) {
  // With nothing left to add the answer is no hook at all, not a hook with an empty URL list, so a
  // caller can test the result alone.
  EXPECT_EQ(missing_desired_hook(device_hooks, {"flood", {"http://h/a", "http://h/b"}}), std::nullopt);
  // Listed only under another event, or only in another letter case: still missing.
  EXPECT_EQ(missing_desired_hook(device_hooks, {"flood", {"http://h/a", "http://h/d"}}),
            (DesiredHook{"flood", {"http://h/d"}}));
  EXPECT_EQ(missing_desired_hook(device_hooks, {"flood", {"http://h/g", "http://h/b"}}),
            (DesiredHook{"flood", {"http://h/g"}}));
  EXPECT_EQ(missing_desired_hook(json::array(), {"temp", {"u", "u"}}), (DesiredHook{"temp", {"u", "u"}}));
  // A hook that wants no URLs lacks nothing, even on a device without hooks.
  EXPECT_EQ(missing_desired_hook(json::array(), {"temp", {}}), std::nullopt);
}

}  // namespace
}  // namespace hub
