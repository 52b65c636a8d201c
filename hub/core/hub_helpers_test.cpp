/*
 * Runs each helper on small literal inputs, chosen mostly at the edges of its rules: absent
 * against empty, wrong JSON types, repeated names and the borders of number ranges. The tests
 * share no changing state and can run in any order. gps_router builds the records for the position
 * id test, and the constant device_hooks answer serves both hook tests, so a change to one of its
 * entries can alter the expectations of either.
 */
#include "hub/core/hub_helpers.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace hub {
namespace {

using nlohmann::json;
using Texts = std::vector<std::string>;

TEST(HubHelpers, RouterFieldDefaults) {
  EXPECT_EQ(default_router_name(std::nullopt), "Router");
  EXPECT_EQ(default_router_name(std::string()), "");
  EXPECT_EQ(default_router_name(std::string("Bow")), "Bow");

  EXPECT_EQ(trimmed_text(std::nullopt), std::nullopt);
  EXPECT_EQ(trimmed_text(std::string("   ")), std::string());
  // The no-break space at the end shows that trimming goes beyond ASCII white space.
  EXPECT_EQ(trimmed_text(std::string("\t mast \u00a0")), std::string("mast"));

  const RouterConfig empty = router_config_or_default(std::nullopt);
  EXPECT_TRUE(empty.id.empty() && empty.vendor.empty() && empty.password.empty());
  EXPECT_EQ(empty.port, 0);
  EXPECT_EQ(empty.pollSecs, 0u);
  EXPECT_FALSE(empty.gpsEnabled);
  EXPECT_TRUE(empty.enabled);
  RouterConfig stored;
  // A given record must come back unchanged, even when it is disabled and almost empty.
  stored.id = "r1";
  stored.enabled = false;
  EXPECT_EQ(router_config_or_default(stored), stored);
}

// Both flags default to on, so a caller spells out only the one it turns off.
RouterConfig gps_router(std::string dev, bool gps_enabled = true, bool enabled = true) {
  RouterConfig r;
  r.gpsDevId = std::move(dev);
  r.gpsEnabled = gps_enabled;
  r.enabled = enabled;
  return r;
}

TEST(HubHelpers, GpsDeviceIdsAreDistinctAndInOrder) {
  HubConfig config;
  config.gps.host = "10.0.0.5";
  config.gps.enabled = true;
  config.gps.devId = "nmea-1";
  // The second entry repeats the source's id and the third repeats the first. The last three fall
  // out one by one: GPS off, router disabled, empty id. That leaves the source's "nmea-1", then
  // "r-gps".
  config.routers = {gps_router("r-gps"),
                    gps_router("nmea-1"),
                    gps_router("r-gps"),
                    gps_router("off", false),
                    gps_router("disabled", true, false),
                    gps_router("")};
  EXPECT_EQ(gps_device_ids(config), (Texts{"nmea-1", "r-gps"}));

  config.gps.enabled = false;  // a disabled source is skipped even with its devId set
  // "nmea-1" now comes from the second router instead of the source, so it moves behind "r-gps".
  EXPECT_EQ(gps_device_ids(config), (Texts{"r-gps", "nmea-1"}));
  config.gps.enabled = true;
  // The source is enabled again but has no host, which alone is enough to skip it.
  config.gps.host.clear();
  EXPECT_EQ(gps_device_ids(config), (Texts{"r-gps", "nmea-1"}));
  EXPECT_TRUE(gps_device_ids(HubConfig{}).empty());
}

TEST(HubHelpers, CloudStatusPassesOnly2xx) {
  for (std::uint16_t s : {200, 204, 299}) EXPECT_TRUE(cloud_status_ok(s, "hub_1")) << s;
  // 199 and 300 sit just outside the accepted range; 304 shows that a "not modified" answer counts
  // as refused as well.
  for (std::uint16_t s : {100, 199, 300, 304, 401, 500}) {
    const auto r = cloud_status_ok(s, "hub_abc");
    ASSERT_FALSE(r) << s;
    EXPECT_EQ(r.error(), fmt::format("REFUSED by the cloud: HTTP {} (device hub_abc)", s));
  }
}

TEST(HubHelpers, ValveProfiles) {
  EXPECT_EQ(read_valve_profiles(json::parse(R"({"ok":true})")), std::nullopt);
  EXPECT_EQ(read_valve_profiles(json::parse("[1]")), std::nullopt);
  // A null "linktap" is present, so the result is an empty map and not none as in the two cases
  // above.
  EXPECT_EQ(read_valve_profiles(json::parse(R"({"linktap":null})")), (std::map<std::string, CloudValveProfile>{}));
  EXPECT_EQ(read_valve_profiles(json::parse(R"({"linktap":{"profiles":[1]}})")),
            (std::map<std::string, CloudValveProfile>{}));

  // B2 has a negative number, a text and a number where a boolean belongs, so all three fields
  // stay unset while the valve is still listed. In C3 the fraction is refused as a duration, but
  // the whole number 7 is accepted as a volume. D4 is no object and gets an empty profile.
  const auto profiles = read_valve_profiles(json::parse(R"({"linktap":{"profiles":{
      "A1":{"durationSecs":600,"volumeCapL":12.5,"autoRestart":true},
      "B2":{"durationSecs":-1,"volumeCapL":"9","autoRestart":1},
      "C3":{"durationSecs":1.5,"volumeCapL":7},
      "D4":5,
      " E5":{"durationSecs":1},
      "E5 ":{"durationSecs":2},
      "0123456789abcdefX":{"durationSecs":3},
      "0123456789abcdefY":{"durationSecs":4}
  }}})"));
  ASSERT_TRUE(profiles);
  const std::map<std::string, CloudValveProfile> expected = {
      {"A1", {600, 12.5, true}},
      {"B2", {}},
      {"C3", {std::nullopt, 7.0, std::nullopt}},
      {"D4", {}},
      {"E5", {2, std::nullopt, std::nullopt}},                // "E5 " sorts after " E5" and wins
      {"0123456789abcdef", {4, std::nullopt, std::nullopt}},  // cut to 16: the later name wins
  };
  EXPECT_EQ(*profiles, expected);
}

TEST(HubHelpers, RouterPassOutcomesFollowThePass) {
  std::vector<RouterConfig> routers(3);
  routers[0].vendor = "peplink";
  routers[1].vendor = "starlink";
  routers[2].vendor = "cradlepoint";
  // Positions 2 and 0 show that the result follows the outcomes and not the router list; 7 lies
  // beyond the three routers and is dropped.
  const std::vector<RouterPollOutcome> outcomes = {{2, std::nullopt}, {0, "timed out"}, {7, std::nullopt}};
  EXPECT_EQ(router_pass_outcomes(outcomes, routers),
            (std::vector<RouterPassOutcome>{{"cradlepoint", false}, {"peplink", true}}));
}

TEST(HubHelpers, MeasurementEvents) {
  // "measurement" has 11 characters against the suffix's 12 and fails on length alone. The last 12
  // characters of "x.measurements" are "measurements", which lacks the dot.
  struct Case {
    std::string_view event;
    bool not_measurement;
  } cases[] = {{"modem.measurement", false},
               {"Temp.MEASUREMENT", false},
               {".measurement", false},
               {"measurement", true},
               {"flood.alarm", true},
               {"x.measurements", true},
               {"", true}};
  for (const auto& c : cases) EXPECT_EQ(not_a_measurement_event(c.event), c.not_measurement) << c.event;
}

TEST(HubHelpers, KeysCountedForTheSignature) {
  for (auto role : {"owner", "admin", "coowner", "control", "monitor", "monitor_quiet"}) {
    EXPECT_TRUE(key_counts_for_signature({"k", "u", role})) << role;
  }
  // Roles are matched in exact letter case, and a fitting role does not make up for an empty key.
  EXPECT_FALSE(key_counts_for_signature({"k", "u", "Owner"}));
  EXPECT_FALSE(key_counts_for_signature({"k", "u", ""}));
  EXPECT_FALSE(key_counts_for_signature({"", "u", "owner"}));
}

TEST(HubHelpers, SetCookiePairs) {
  // The second value is blank before its ";", the fourth holds a control byte and the fifth has
  // bytes above ASCII, so these three are skipped. "plain" passes because no "=" is required.
  const Texts values = {
      "sid=abc; Path=/; HttpOnly", "   ; Path=/", "\tbauth = x \t;", "bad=\x01v", "caf\xc3\xa9=1", "plain"};
  EXPECT_EQ(set_cookie_pairs(values), (Texts{"sid=abc", "bauth = x", "plain"}));
  EXPECT_TRUE(set_cookie_pairs({}).empty());
}

// Only the first and last entries fully fit "flood". The others differ in letter case, name
// another event, give "urls" as a text, lack "event" or are no object; the 7 among the first
// entry's URLs must be skipped without losing its neighbours.
const json device_hooks = json::parse(R"([
  {"event":"flood","urls":["http://h/a",7,"http://h/b"]},
  {"event":"Flood","urls":["http://h/c"]},
  {"event":"temp","urls":["http://h/d"]},
  {"event":"flood","urls":"http://h/e"},
  {"urls":["http://h/f"]},
  "junk",
  {"event":"flood","urls":["HTTP://H/G"]}
])");

TEST(HubHelpers, ExistingHookUrls) {
  EXPECT_EQ(existing_hook_urls(device_hooks, "flood"), (Texts{"http://h/a", "http://h/b", "HTTP://H/G"}));
  EXPECT_EQ(existing_hook_urls(device_hooks, "temp"), (Texts{"http://h/d"}));
  EXPECT_TRUE(existing_hook_urls(device_hooks, "smoke").empty());
  EXPECT_TRUE(existing_hook_urls(json::object(), "flood").empty());
}

TEST(HubHelpers, DevNameTexts) {
  // The number and the null keep their places as empty texts, so the result is as long as the
  // array.
  EXPECT_EQ(dev_name_texts(json::parse(R"(["Bow",3,null])")), (Texts{"Bow", "", ""}));
  EXPECT_TRUE(dev_name_texts(json::parse(R"("Bow")")).empty());
}

TEST(HubHelpers, MissingDesiredHook) {
  EXPECT_EQ(missing_desired_hook(device_hooks, {"flood", {"http://h/a", "http://h/b"}}), std::nullopt);
  // Listed only under another event, or only in another letter case: still missing.
  EXPECT_EQ(missing_desired_hook(device_hooks, {"flood", {"http://h/a", "http://h/d"}}),
            (DesiredHook{"flood", {"http://h/d"}}));
  EXPECT_EQ(missing_desired_hook(device_hooks, {"flood", {"http://h/g", "http://h/b"}}),
            (DesiredHook{"flood", {"http://h/g"}}));
  // Repeated wanted URLs are not merged: both copies come back when the device has neither.
  EXPECT_EQ(missing_desired_hook(json::array(), {"temp", {"u", "u"}}), (DesiredHook{"temp", {"u", "u"}}));
  // With nothing wanted, nothing is missing, even on a device without hooks.
  EXPECT_EQ(missing_desired_hook(json::array(), {"temp", {}}), std::nullopt);
}

}  // namespace
}  // namespace hub
