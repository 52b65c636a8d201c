/*
 * Pins down the values the views derive and the exact JSON text they produce. Most tests build a
 * small configuration or view by hand, run it through the builder and compare whole strings, so a
 * renamed, reordered or newly added member fails here. The last test covers the reply helpers,
 * which put the same kind of records into HTTP bodies. A deliberate change to the shape of a view
 * must be made in these strings too.
 */
#include "hub/api/status_view.hpp"

#include <gtest/gtest.h>

#include "hub/api/json_replies.hpp"

namespace hub {
namespace {

using nlohmann::ordered_json;

// Dumps without spaces or line breaks, and an ordered_json keeps its insertion order, so the
// result can be compared as one string.
std::string compact(const ordered_json& j) {
  return j.dump();
}

TEST(StatusView, GpsSourceViewDefaultsAndHidesThePassword) {
  // A default configuration has no host, so there is nothing to show.
  EXPECT_EQ(gps_source_view(GpsConfig{}), std::nullopt);
  // The rows pair stored values with shown ones. Kinds are matched by exact case, so "NMEA" counts
  // as unknown and gets 443 instead of 10110. A stored port or protocol is shown unchanged.
  struct Case {
    std::string kind, protocol;
    std::uint16_t port;
    std::uint16_t shown_port;
    std::string shown_protocol;
  } cases[] = {
      {"nmea", "", 0, 10110, "tcp"},
      {"NMEA", "", 0, 443, "tcp"},
      {"cradlepoint", "udp", 0, 443, "udp"},
      {"nmea", "udp", 2000, 2000, "udp"},
  };
  for (const auto& c : cases) {
    GpsConfig gps;
    gps.kind = c.kind;
    gps.host = "10.0.0.9";
    gps.port = c.port;
    gps.protocol = c.protocol;
    const auto view = gps_source_view(gps);
    // Stops here if there is no view, because the checks below dereference it.
    ASSERT_TRUE(view) << c.kind;
    EXPECT_EQ(view->port, c.shown_port) << c.kind;
    EXPECT_EQ(view->protocol, c.shown_protocol) << c.kind;
  }
  GpsConfig gps;
  gps.kind = "nmea";
  gps.host = "h";
  gps.password = "secret";
  gps.devId = "d";
  const auto text = compact(to_ordered_json(*gps_source_view(gps)));
  // The password shows up only as hasPassword. enabled is true although the test does not set it,
  // because that is the default in GpsConfig.
  EXPECT_EQ(text, R"({"kind":"nmea","host":"h","port":10110,"protocol":"tcp","username":"","devId":"d","enabled":true,)"
                  R"("hasPassword":true})");
}

TEST(StatusView, RouterViewDerivations) {
  RouterConfig dish;
  dish.id = "r1";
  dish.vendor = "starlink";
  dish.username = "root";
  dish.password = "pw";
  auto view = router_view(dish, std::nullopt);
  EXPECT_EQ(view.port, 9200);
  // The stored "root" is not shown, because this vendor has no default user and so no username at
  // all.
  EXPECT_EQ(view.username, "");
  EXPECT_EQ(view.capabilities, (std::vector<std::string>{"dish", "wan", "gps", "reboot"}));

  RouterConfig pep;
  pep.vendor = "peplink";
  EXPECT_EQ(router_view(pep, std::nullopt).username, "admin");
  EXPECT_EQ(router_view(pep, std::nullopt).port, 443);
  pep.vendor = "Cradlepoint";  // vendors are matched exactly
  EXPECT_TRUE(router_view(pep, std::nullopt).capabilities.empty());
  // Even a vendor name that is not recognised gets the default user "admin"; only its capability
  // list is empty.
  EXPECT_EQ(router_view(pep, std::nullopt).username, "admin");
  EXPECT_EQ(router_capabilities("cradlepoint").size(), 8u);

  // Zero means the default of 120 seconds, other values below 30 are raised to 30, and from there
  // up the stored value is used: 31 stays 31.
  for (auto [stored, shown] : {std::pair<std::uint32_t, std::uint64_t>{0, 120}, {5, 30}, {30, 30}, {31, 31}}) {
    EXPECT_EQ(effective_poll_secs(stored), shown) << stored;
  }

  // Never read: no state, support unknown. Read but support not settled: unknown, left out of state.
  const auto never = compact(router_view_json(router_view(dish, std::nullopt)));
  // No "state" member appears at all, while gpsSupported is still written, as "unknown".
  EXPECT_EQ(never, R"({"id":"r1","vendor":"starlink","name":"","host":"","port":9200,"username":"","hasPassword":true,)"
                   R"("agentEnrolled":false,"gpsEnabled":false,"gpsDevId":"","gpsSupported":"unknown","pollSecs":120,)"
                   R"("enabled":true,"capabilities":["dish","wan","gps","reboot"]})");
  // Only the time is set. The view therefore reports unknown support, while the reading inside
  // "state" leaves the member out, so the two levels differ on purpose.
  RouterReading reading;
  reading.atMs = 5;
  view = router_view(dish, reading);
  EXPECT_EQ(view.gpsSupported, GpsSupport::unknown);
  EXPECT_EQ(compact(router_view_json(view)["state"]), R"({"atMs":5})");
  // Once the reading settles the question, the answer shows both on the router and inside its
  // state.
  reading.gpsSupported = GpsSupport::no;
  reading.error = "timed out";
  view = router_view(dish, reading);
  EXPECT_EQ(view.gpsSupported, GpsSupport::no);
  EXPECT_EQ(compact(router_view_json(view)["state"]), R"({"atMs":5,"gpsSupported":"no","error":"timed out"})");
}

TEST(StatusView, TristateMember) {
  ordered_json j = ordered_json::object();
  j["a"] = write_value(GpsSupport::yes);
  // Written on its own, an empty optional becomes null. Leaving a member out is the work of a
  // record's table, which this test does not go through.
  j["b"] = hub::json::write_value(std::optional<GpsSupport>());
  j["c"] = hub::json::write_value(std::optional<GpsSupport>(GpsSupport::unknown));
  EXPECT_EQ(compact(j), R"({"a":"yes","b":null,"c":"unknown"})");
}

TEST(StatusView, HubCapabilities) {
  // A host and a gateway id without any valve are not enough for "linktap".
  LinkTapConfig lt;
  lt.host = "10.0.0.3";
  lt.gwId = "gw";
  EXPECT_EQ(hub_capabilities(lt), (std::vector<std::string>{"routers", "sensors", "gps_discover", "web_ui_toggle"}));
  // One entry is enough, even with an empty id, and "linktap" then comes first in the list.
  lt.devIds = {""};
  EXPECT_EQ(hub_capabilities(lt).front(), "linktap");
  // Taking away the gateway id alone removes "linktap" again and leaves the four fixed
  // capabilities.
  lt.gwId.clear();
  EXPECT_EQ(hub_capabilities(lt).size(), 4u);
}

TEST(StatusView, StatusLeavesAbsentMembersOut) {
  HubStatus status;
  status.version = "0.3.61";
  status.platform = "linux";
  status.httpPort = 8722;
  status.capabilities = hub_capabilities({});
  // The four optional members are missing from the text, whereas empty strings, zeros and the
  // empty lists are written out.
  EXPECT_EQ(compact(hub_status_json(status)),
            R"({"hubId":"","vid":"","name":"","enabled":false,"heartbeatSecs":0,"httpPort":8722,)"
            R"("registered":false,"version":"0.3.61","platform":"linux","uptimeSecs":0,"keysSynced":0,)"
            R"("capabilities":["routers","sensors","gps_discover","web_ui_toggle"],"shellyIngestArmed":false,)"
            R"("webUiEnabled":true,"routers":[],"sensors":[]})");

  // Now every optional member is set, to show that each one lands in its fixed place and not at
  // the end.
  status.configDamaged = "bad";
  status.updateAvailable = "0.3.62";
  status.webVersion = "w7";
  GpsConfig gps;
  gps.host = "h";
  status.gps = gps_source_view(gps);
  SensorJobStatus job;
  job.id = "s1";
  job.state = "pending";
  job.added_at_ms = 2000;
  status.sensors = {job};
  // Only the names and their order are compared here, as the values have their own tests.
  std::vector<std::string> names;
  const auto written = hub_status_json(status);
  for (const auto& [name, value] : written.items()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"hubId",
                                             "vid",
                                             "name",
                                             "enabled",
                                             "heartbeatSecs",
                                             "httpPort",
                                             "registered",
                                             "version",
                                             "platform",
                                             "uptimeSecs",
                                             "keysSynced",
                                             "capabilities",
                                             "shellyIngestArmed",
                                             "configDamaged",
                                             "updateAvailable",
                                             "gps",
                                             "webVersion",
                                             "webUiEnabled",
                                             "routers",
                                             "sensors"}));
  // The job's added_at_ms is written as "addedAt". The last error and the confirmed list were not
  // set, so neither is written.
  EXPECT_EQ(compact(hub_status_json(status)["sensors"][0]),
            R"({"id":"s1","state":"pending","addedAt":2000,"attempts":0,"bleOff":false,"bleDisabled":false})");
}

// A plain nlohmann::json object sorts its keys, so "coalesced" comes before "ok" although it was
// given second. Records go through their member table and keep its order instead.
TEST(JsonReplies, ValuesSortMembersAndRecordsKeepTheirOrder) {
  auto reply = json_reply_value({{"ok", true}, {"coalesced", false}});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"coalesced":false,"ok":true})");
  SensorJobStatus job;
  job.id = "s";
  // With these two set, "lastError" and "confirmed" appear between "attempts" and "bleOff".
  job.confirmed = {"flood"};
  job.last_error = "no answer";
  EXPECT_EQ(json_reply_sensors({job}).body,
            R"({"sensors":[{"id":"s","state":"","addedAt":0,"attempts":0,"lastError":"no answer",)"
            R"("confirmed":["flood"],"bleOff":false,"bleDisabled":false}]})");
  // An empty list is still written as an array, so a client finds the member in either case.
  EXPECT_EQ(json_reply_routers({}).body, R"({"routers":[]})");
  // A byte that is not UTF-8 (from a device) is shown replaced, not allowed to fail the answer.
  EXPECT_EQ(json_reply_value(std::string("a\xff")).body, "\"a\xef\xbf\xbd\"");
}

}  // namespace
}  // namespace hub
