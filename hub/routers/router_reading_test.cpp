/*
 * Pins the exact text the router views are written as: member names, their order, and what is left
 * out or null. Each test fills a record, writes it through its member table and compares the whole
 * string, so a reordered table or renamed member fails here.
 */
#include "hub/routers/router_reading.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace hub {
namespace {

std::string text(const JsonOut& j) {
  return j.dump();
}

// Guards against a member that is written although nothing has been read yet.
TEST(RouterReading, NewReadingIsAtMsAlone) {
  EXPECT_EQ(text(to_ordered_json(RouterReading{})), R"({"atMs":0})");
}

TEST(RouterReading, EveryMemberInItsOrder) {
  RouterReading r;
  r.atMs = 10;
  r.okAtMs = 9;
  r.probe = ModelView{};
  r.modem = ModemView{};
  r.modem->rssi = -71.5;
  // The largest 64-bit value would lose digits through a double and turn negative through a signed
  // integer.
  r.modem->txBytes = std::numeric_limits<std::uint64_t>::max();
  r.wan = WanView{"lte", true, true, "10.0.0.2", 3600};
  r.gpsEnabled = true;
  r.gpsSupported = GpsSupport::yes;
  r.fix = FixView{52.1, 4.3, std::nullopt};
  // False is a present value and has to be written, unlike the empty accuracy one line up.
  r.gpsFixOk = false;
  r.fixAtMs = 8;
  r.apn = ApnView{"manual", "iot"};
  r.error = "e";
  EXPECT_EQ(text(to_ordered_json(r)),
            R"({"atMs":10,"okAtMs":9,"probe":{},"modem":{"sim":"unknown","rssi":-71.5,"txBytes":18446744073709551615},)"
            R"("wan":{"wan":"lte","up":true,"upKnown":true,"ip":"10.0.0.2","uptimeS":3600},"gpsEnabled":true,)"
            R"("gpsSupported":"yes","fix":{"lat":52.1,"lon":4.3},"gpsFixOk":false,"fixAtMs":8,)"
            R"("apn":{"mode":"manual","apn":"iot"},"error":"e"})");
}

// Four bookkeeping members are set and none may appear, while the empty alert list still does.
TEST(RouterReading, DishWritesAlertsAlwaysAndNeverItsOutageBookkeeping) {
  DishView dish;
  dish.outage_active = true;
  dish.outage_cause = 3;
  dish.outage_duration_ms = 5000;
  dish.outage_since_ms = 1;
  dish.gpsSats = 9;
  EXPECT_EQ(text(to_ordered_json(dish)), R"({"alerts":[],"gpsSats":9})");
  dish.signalPct = 87.5;
  dish.alerts = {"Heating"};
  EXPECT_EQ(text(to_ordered_json(dish)), R"({"signalPct":87.5,"alerts":["Heating"],"gpsSats":9})");
}

TEST(RouterReading, RealsThatAreNotFiniteAreNull) {
  // NaN and infinity have no JSON form; the accuracy is present here, so it becomes null instead
  // of being left out.
  EXPECT_EQ(text(to_ordered_json(FixView{std::nan(""), 4.0, std::numeric_limits<double>::infinity()})),
            R"({"lat":null,"lon":4.0,"acc":null})");
  ModemView modem;
  modem.sinr = -std::numeric_limits<double>::infinity();
  EXPECT_EQ(text(to_ordered_json(modem)), R"({"sim":"unknown","sinr":null})");
}

TEST(RouterReading, GpsSupportTexts) {
  struct Case {
    std::optional<GpsSupport> support;
    std::string written;
  } cases[] = {
      {GpsSupport::yes, R"({"atMs":0,"gpsSupported":"yes"})"},
      {GpsSupport::no, R"({"atMs":0,"gpsSupported":"no"})"},
      {GpsSupport::unknown, R"({"atMs":0,"gpsSupported":"unknown"})"},
      {std::nullopt, R"({"atMs":0})"},
  };
  for (const auto& c : cases) {
    RouterReading r;
    r.gpsSupported = c.support;
    EXPECT_EQ(text(to_ordered_json(r)), c.written);
  }
  JsonOut j = JsonOut::object();
  j["a"] = write_value(GpsSupport::yes);
  // Written as a value on its own, an empty optional is null; only a record's table can leave it
  // out.
  j["b"] = hub::json::write_value(std::optional<GpsSupport>());
  EXPECT_EQ(text(j), R"({"a":"yes","b":null})");
}

}  // namespace
}  // namespace hub
