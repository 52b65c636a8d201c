/*
 * Checks the poll's pure rules by calling them directly, with plain config values and a clock
 * reading passed in as a number, so no test opens a socket or waits. The stateless rules are
 * mostly checked through tables of cases. The failure memory is checked through sequences of
 * failed and fixed calls on one object, where each expectation depends on the calls before it, so
 * those lines cannot be reordered freely. Small builders give a usable source or router, and each
 * test then changes just the field it is about.
 */
#include "hub/position/gps_poll_rules.hpp"

#include <gtest/gtest.h>

namespace hub {
namespace {

using std::chrono::seconds;

// Sets neither port nor protocol, so two sources built here with the same kind and host count as
// the same source to GpsPollMemory, whatever their device ids.
GpsConfig source(std::string kind, std::string host = "10.0.0.5", std::string dev_id = "ovi_gps_t") {
  GpsConfig gps;
  gps.kind = std::move(kind);
  gps.host = std::move(host);
  gps.devId = std::move(dev_id);
  gps.enabled = true;
  return gps;
}

TEST(GpsPollRules, OnlyAnEnabledSourceWithHostAndDeviceIsRead) {
  EXPECT_TRUE(gps_source_usable(source("nmea")));
  EXPECT_FALSE(gps_source_usable(source("nmea", "")));
  EXPECT_FALSE(gps_source_usable(source("nmea", "10.0.0.5", "")));
  auto off = source("nmea");
  off.enabled = false;
  EXPECT_FALSE(gps_source_usable(off));
}

// The match covers the whole string: a trailing space or an extra digit makes it TCP, as nothing
// is trimmed and a prefix is not enough.
TEST(GpsPollRules, UdpOnlyForExactlyThoseThreeLetters) {
  struct Case {
    std::string_view protocol;
    bool udp;
  } cases[] = {{"udp", true}, {"UDP", true},  {"Udp", true},  {"udp ", false},
               {"", false},   {"tcp", false}, {"udp4", false}};
  for (const auto& c : cases) EXPECT_EQ(gps_protocol_is_udp(c.protocol), c.udp) << '"' << c.protocol << '"';
}

// The port alone picks the scheme. 8443 therefore still gives plain http with the port written
// out, while 0 stands for the default and gives https without one.
TEST(GpsPollRules, CradlepointAddressBySchemeAndPort) {
  struct Case {
    std::uint16_t port;
    std::string_view url;
  } cases[] = {{0, "https://10.0.0.1"},
               {443, "https://10.0.0.1"},
               {80, "http://10.0.0.1"},
               {8080, "http://10.0.0.1:8080"},
               {8443, "http://10.0.0.1:8443"}};
  for (const auto& c : cases) EXPECT_EQ(cradlepoint_gps_base_url("10.0.0.1", c.port), c.url) << c.port;
}

TEST(GpsPollRules, BackOffDoublesFromFiveSecondsToFiveMinutes) {
  const int expected[] = {5, 10, 20, 40, 80, 160, 300, 300};
  for (std::uint32_t n = 1; n <= 8; ++n) EXPECT_EQ(nmea_backoff(n), seconds(expected[n - 1])) << n;
  // The sixth failure gives 5 * 32 = 160 s and the seventh would give 320 s, so the cap starts
  // there. These long streaks check that the cap also holds where doubling once per failure would
  // overflow an integer.
  EXPECT_EQ(nmea_backoff(17), seconds(300));
  EXPECT_EQ(nmea_backoff(4'294'967'295u), seconds(300));
}

// The cadence values are, in order: nmea, live listeners, lease end, now, watching. The first row
// meets all three conditions and the second both lease and watching, so they prove the precedence:
// listeners, then lease, then watching. A lease ending exactly at now (1,000 against 1,000) has
// already ended.
TEST(GpsPollRules, PauseByTheFirstSituationThatApplies) {
  struct Case {
    const char* what;
    GpsCadence cadence;
    int nmea_secs, other_secs;
  } cases[] = {
      {"live listeners", {true, 2, 5'000, 1'000, true}, 1, 10},
      {"lease running", {true, 0, 5'000, 1'000, true}, 10, 30},
      {"lease just ended", {true, 0, 1'000, 1'000, false}, 60, 60},
      {"watching", {true, 0, 0, 1'000, true}, 30, 30},
      {"nothing", {true, 0, 0, 1'000, false}, 60, 60},
  };
  // Taken by copy, because the loop turns the feed flag off to check the same situation for the
  // other kinds.
  for (auto c : cases) {
    EXPECT_EQ(gps_poll_pause(c.cadence), seconds(c.nmea_secs)) << c.what;
    c.cadence.nmea = false;
    EXPECT_EQ(gps_poll_pause(c.cadence), seconds(c.other_secs)) << c.what;
  }
}

TEST(GpsPollRules, NmeaStreakLogsOnceBacksOffAndAnnouncesTheReturn) {
  GpsPollMemory memory;
  const auto feed = source("nmea", "192.168.1.40");
  const auto first = memory.failed(feed, "192.168.1.40:10110 refused the connection (Connection refused)");
  EXPECT_EQ(first.log_text,
            "gps: 192.168.1.40 - the GPS source is not answering (192.168.1.40:10110 refused the connection "
            "(Connection refused)); normal while the navigation system is off - the hub keeps checking in the "
            "background");
  EXPECT_EQ(first.backoff, seconds(5));
  const int pauses[] = {10, 20, 40, 80, 160, 300, 300};
  for (const int p : pauses) {
    // For a feed the streak decides, not the text: a different error within the same streak stays
    // unlogged but still lengthens the pause.
    const auto next = memory.failed(feed, "another text");
    EXPECT_FALSE(next.log_text);
    EXPECT_EQ(next.backoff, seconds(p));
  }
  EXPECT_EQ(memory.fixed(feed), "gps: 192.168.1.40 - the GPS source is answering again; fix acquired");
  // The first fix ended the streak, so a further fix has nothing to announce.
  EXPECT_EQ(memory.fixed(feed), std::nullopt);
  EXPECT_TRUE(memory.failed(feed, "x").log_text);  // a new streak logs again
}

TEST(GpsPollRules, OtherKindsLogEachNewTextOnceWithoutBackOff) {
  GpsPollMemory memory;
  const auto router = source("cradlepoint", "10.0.0.1");
  const auto signin = "router refused the sign-in (check the GPS device's admin username/password)";
  const auto a = memory.failed(router, signin);
  EXPECT_EQ(a.log_text, std::string("gps: 10.0.0.1 - ") + signin);
  EXPECT_FALSE(a.backoff);
  EXPECT_FALSE(memory.failed(router, signin).log_text);
  // Here the text decides: a changed error is logged even though no fix came between.
  EXPECT_EQ(memory.failed(router, "router returned HTTP 500").log_text, "gps: 10.0.0.1 - router returned HTTP 500");
  EXPECT_EQ(memory.fixed(router), "gps: 10.0.0.1 - fix acquired");
  EXPECT_EQ(memory.fixed(router), std::nullopt);

  // A kind the hub has no driver for fails the same way every time: logged once.
  const auto capitals = source("NMEA");
  // Kinds are compared with their case, so this one follows the rules for sources other than a
  // feed: its text is compared and no back-off is given.
  EXPECT_TRUE(memory.failed(capitals, "no driver for GPS source kind 'NMEA'").log_text);
  EXPECT_FALSE(memory.failed(capitals, "no driver for GPS source kind 'NMEA'").log_text);
}

TEST(GpsPollRules, AnotherSourceStartsAFreshStreak) {
  struct Case {
    const char* change;
    void (*apply)(GpsConfig&);
  } cases[] = {
      {"host", [](GpsConfig& g) { g.host = "192.168.1.41"; }},
      {"port", [](GpsConfig& g) { g.port = 10111; }},
      {"protocol", [](GpsConfig& g) { g.protocol = "udp"; }},
  };
  for (const auto& c : cases) {
    GpsPollMemory memory;
    auto feed = source("nmea", "192.168.1.40");
    EXPECT_TRUE(memory.failed(feed, "x").log_text) << c.change;
    // Bringing the streak to its second step first is what makes the 5 s after the change proof of
    // a fresh start; an unbroken streak would give 20 s.
    EXPECT_EQ(memory.failed(feed, "x").backoff, seconds(10)) << c.change;
    c.apply(feed);
    const auto corrected = memory.failed(feed, "x");
    EXPECT_TRUE(corrected.log_text) << c.change;
    EXPECT_EQ(corrected.backoff, seconds(5)) << c.change;
    // The device id and the sign-in name nothing about where the feed is read.
    feed.devId = "ovi_gps_other";
    EXPECT_FALSE(memory.failed(feed, "x").log_text) << c.change;
  }

  // Another kind forgets the last error text too.
  GpsPollMemory memory;
  auto router = source("cradlepoint", "10.0.0.1");
  EXPECT_TRUE(memory.failed(router, "router returned HTTP 500").log_text);
  router.kind = "nmea";
  EXPECT_TRUE(memory.failed(router, "router returned HTTP 500").log_text);
  router.kind = "cradlepoint";
  // The same text had been logged for this kind before, but the switch to the feed and back
  // dropped it, so it counts as new.
  EXPECT_TRUE(memory.failed(router, "router returned HTTP 500").log_text);
  EXPECT_FALSE(memory.failed(router, "router returned HTTP 500").log_text);
  // The feed's one failure was forgotten when the kind changed back, and failures of other kinds
  // are not counted here.
  EXPECT_EQ(memory.nmea_failures(), 0u);
}

TEST(GpsPollRules, AnUnusableSourceForgetsFailures) {
  GpsPollMemory memory;
  memory.failed(source("nmea"), "x");
  memory.failed(source("cradlepoint"), "y");
  memory.forget();
  EXPECT_EQ(memory.nmea_failures(), 0u);
  EXPECT_EQ(memory.fixed(source("nmea")), std::nullopt);
  EXPECT_EQ(memory.fixed(source("cradlepoint")), std::nullopt);
  EXPECT_TRUE(memory.failed(source("cradlepoint"), "y").log_text);
}

using Texts = std::vector<std::string>;

RouterConfig gps_router(std::string dev, bool gps_enabled = true, bool enabled = true) {
  RouterConfig r;
  r.gpsDevId = std::move(dev);
  r.gpsEnabled = gps_enabled;
  r.enabled = enabled;
  return r;
}

TEST(GpsPollRules, GpsDeviceIdsAreDistinctAndInOrder) {
  HubConfig config;
  config.gps.host = "10.0.0.5";
  config.gps.enabled = true;
  config.gps.devId = "nmea-1";
  // Two routers repeat an id already listed, one has GPS off, one is disabled as a whole and one
  // has an empty id; each of these adds nothing.
  config.routers = {gps_router("r-gps"),
                    gps_router("nmea-1"),
                    gps_router("r-gps"),
                    gps_router("off", false),
                    gps_router("disabled", true, false),
                    gps_router("")};
  EXPECT_EQ(gps_device_ids(config), (Texts{"nmea-1", "r-gps"}));

  config.gps.enabled = false;  // a disabled source is skipped even with its devId set
  // With the source skipped, nmea-1 now comes from the second router, so it moves behind r-gps.
  EXPECT_EQ(gps_device_ids(config), (Texts{"r-gps", "nmea-1"}));
  config.gps.enabled = true;
  config.gps.host.clear();
  EXPECT_EQ(gps_device_ids(config), (Texts{"r-gps", "nmea-1"}));
  EXPECT_TRUE(gps_device_ids(HubConfig{}).empty());
}

}  // namespace
}  // namespace hub
