// A router's health params: the lists of the three kinds, the unread form, the uplink tests and
// words, and the cross-vendor rule.

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hub/routers/router_health.hpp"
#include "testing/router_test_values.hpp"

namespace hub {
namespace {

using testing_support::wan_view;

// Writes a list as one line in its own order, so a single comparison checks names, values, order
// and that nothing extra was added.
std::string text(const HealthParams& params) {
  std::string out;
  for (const auto& [name, value] : params) out += (out.empty() ? "" : " ") + name + "=" + value;
  return out;
}

// Taken from the code under test, so a new hub version does not break the expected texts.
const std::string av = health_agent();

TEST(RouterHealth, NumbersAreWholeOrOneDecimal) {
  // -8.06 shows rounding to the nearest tenth rather than cutting, and 1e300 stops at the largest
  // signed 64-bit value.
  const struct {
    double value;
    std::string text;
  } cases[] = {
      {-97.0, "-97"},
      {12.0, "12"},
      {12.34, "12.3"},
      {-8.06, "-8.1"},
      {0.0, "0"},
      {1e300, "9223372036854775807"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(health_number(c.value), c.text) << c.value;
}

TEST(RouterHealth, EachKindListsItsNamesInOrder) {
  ModelView model;
  model.model = "IBR900";
  model.firmware = "7.2";

  // No address is set on the modem, so the `ip` expected below comes from the WAN view.
  RouterReading cellular;
  cellular.modem = ModemView{};
  cellular.modem->sim = "ok";
  cellular.modem->carrier = "Harbour";
  cellular.modem->mode = "LTE";
  cellular.modem->rssi = -67;
  cellular.modem->rsrp = -95.5;
  cellular.modem->rsrq = -10;
  // Exactly halfway between two tenths, and expected as 14.2, not 14.3. The dish's 1.25 likewise
  // becomes 1.2.
  cellular.modem->sinr = 14.25;
  cellular.modem->connected = true;
  // With the one byte received this makes 1,048,576, just enough for dataMb=1.
  cellular.modem->txBytes = 1'048'575;
  cellular.modem->rxBytes = 1;
  cellular.wan = wan_view("lte", true, true, "10.0.0.2");
  cellular.probe = model;
  cellular.atMs = 100'000;
  cellular.gpsFixOk = true;
  // 100,000 - 39,500 is 60,500 ms, which is cut to an age of 60 seconds.
  cellular.fixAtMs = 39'500;

  RouterReading dish;
  dish.dish = DishView{};
  dish.dish->uptimeS = 3600;
  dish.dish->outage = "obstructed";
  dish.dish->obstructionPct = 1.25;
  // False and the zero loss below are measured values and must show up as "0", not be left out.
  dish.dish->obstructed = false;
  dish.dish->latencyMs = 31.4;
  dish.dish->lossPct = 0;
  dish.dish->downMbps = 120.5;
  dish.dish->upMbps = 10;
  dish.dish->signalPct = 90;
  dish.dish->gpsSats = 12;
  // Two alerts, to show the comma between them. The blank inside the second stays.
  dish.dish->alerts = {"heating", "slow ethernet"};
  dish.wan = wan_view("starlink", true, true);
  // Only the model is known, so no `fw` pair is expected before `av`.
  dish.probe = ModelView{"Starlink rev4", std::nullopt, std::nullopt, std::nullopt};

  RouterReading wired;
  wired.wan = wan_view("wired", false, true, "192.168.1.2", 7200);
  wired.gpsFixOk = false;  // no fix time: the age is left out

  const struct {
    const char* name;
    RouterReading reading;
    std::string params;
  } cases[] = {
      {"cellular", cellular,
       "up=1 upSrc=read mode=LTE rssi=-67 rsrp=-95.5 sinr=14.2 rsrq=-10 carrier=Harbour sim=ok dataMb=1 wan=lte "
       "ip=10.0.0.2 model=IBR900 fw=7.2 av=" +
           av + " gpsFix=1 gpsFixAgeS=60"},
      {"dish", dish,
       "up=1 upSrc=read wan=starlink model=Starlink rev4 av=" + av +
           " uptime=3600 outage=obstructed obstruction=1.2 obstructed=0 latency=31.4 loss=0 downMbps=120.5 upMbps=10 "
           "signal=90 sats=12 alerts=heating, slow ethernet"},
      {"wan only", wired, "up=0 upSrc=read wan=wired ip=192.168.1.2 uptime=7200 av=" + av + " gpsFix=0"},
  };
  // The kind's name is printed with a failure, since all three share these checks.
  for (const auto& c : cases) {
    const auto params = reading_params(c.reading);
    ASSERT_TRUE(params) << c.name;
    EXPECT_EQ(text(*params), c.params) << c.name;
  }
}

TEST(RouterHealth, EdgesOfTheLists) {
  RouterReading none;
  EXPECT_FALSE(reading_params(none)) << "neither a modem nor a WAN view";
  RouterReading dish_only;
  dish_only.dish = DishView{};
  EXPECT_FALSE(reading_params(dish_only)) << "a dish view without its WAN view";

  // Nothing but the connection and one counter is set, so `sim=unknown` is what a fresh view
  // holds.
  ModemView modem;
  modem.connected = false;
  modem.txBytes = 5;
  EXPECT_EQ(text(cellular_params(modem, std::nullopt, std::nullopt)), "up=0 upSrc=read sim=unknown av=" + av)
      << "one counter alone gives no dataMb; no WAN view, no wan";
  // 5 + 1,048,571 is 1,048,576 bytes, exactly one unit of dataMb.
  modem.rxBytes = 1'048'571;
  // The 512 is passed as the last argument and lands behind `av`, at the very end.
  EXPECT_EQ(text(cellular_params(modem, std::nullopt, std::nullopt, 512)),
            "up=0 upSrc=read sim=unknown dataMb=1 av=" + av + " wanKb_cellular=512");
  // Twice 2^64 - 1, shifted right by 20, is 2^45 - 1 = 35184372088831. A sum that wrapped at 64
  // bits would give about half of that.
  modem.txBytes = std::numeric_limits<std::uint64_t>::max();
  modem.rxBytes = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(text(cellular_params(modem, std::nullopt, std::nullopt)),
            "up=0 upSrc=read sim=unknown dataMb=35184372088831 av=" + av)
      << "counters at the top of their range do not wrap";

  RouterReading later_fix;
  later_fix.wan = wan_view("wired", true, true);
  // The fix is stamped four seconds after the reading, as happens when two clocks differ; the age
  // is then 0.
  later_fix.atMs = 1000;
  later_fix.fixAtMs = 5000;
  later_fix.gpsFixOk = true;
  EXPECT_EQ(text(*reading_params(later_fix)), "up=1 upSrc=read wan=wired av=" + av + " gpsFix=1 gpsFixAgeS=0");
}

TEST(RouterHealth, ShortReasons) {
  const std::string sixty(60, 'x');
  // The known errors are matched after trimming, hence the blanks and line break around the first.
  // Sixty characters pass uncut. The added "é" makes 61, so 59 remain before the "…"; it takes two
  // bytes, which shows the limit counts characters.
  const struct {
    std::string error;
    std::string reason;
  } cases[] = {
      {"  the router could not be reached at that address \n", "unreachable"},
      {"the router did not answer (timed out) — is the hub on the same network?", "timeout"},
      {"the device answered without an uplink state this hub can read", "unreadable"},
      {sixty, sixty},
      {sixty + "é", std::string(59, 'x') + "…"},
      {" the router answered HTTP 500 ", "the router answered HTTP 500"},
  };
  for (const auto& c : cases) EXPECT_EQ(short_reason(c.error), c.reason) << c.error;
}

TEST(RouterHealth, UnreadFormKeepsTheLastListOrTheIdentity) {
  // Holds an old mark and an old reason, each of which must be replaced and not doubled. The other
  // pairs keep their place.
  const HealthParams kept = {{"up", "1"}, {"upSrc", "read"}, {"mode", "LTE"}, {"gpsFix", "1"}, {"reason", "old"}};
  // The `up` is there to be dropped: with no stored list, the unread form must not claim a state.
  const HealthParams identity = {{"model", "IBR900"}, {"up", "1"}, {"av", av}};
  EXPECT_EQ(text(mark_reading_unread(kept, "timeout", identity)), "up=1 upSrc=unread mode=LTE gpsFix=1 reason=timeout");
  EXPECT_EQ(text(mark_reading_unread(std::nullopt, " unreachable ", identity)),
            "upSrc=unread model=IBR900 av=" + av + " reason=unreachable");
  EXPECT_EQ(text(mark_reading_unread(kept, "   ", identity)), "up=1 upSrc=unread mode=LTE gpsFix=1")
      << "a blank reason adds no pair";
}

TEST(RouterHealth, DownOnlyForASingleZeroOfARead) {
  // A list without `upSrc` is judged like a read one. With "1" before "0" the last pair decides,
  // so the uplink is down. Only the exact text "0" counts, not "00" or "false".
  const struct {
    std::optional<HealthParams> params;
    bool down;
  } cases[] = {
      {std::nullopt, false},
      {HealthParams{}, false},
      {HealthParams{{"up", "0"}, {"upSrc", "read"}}, true},
      {HealthParams{{"up", "0"}, {"upSrc", "unread"}}, false},
      {HealthParams{{"up", "1"}, {"up", "0"}}, true},
      {HealthParams{{"up", "00"}}, false},
      {HealthParams{{"up", "false"}}, false},
      {HealthParams{{"wan", "lte"}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(uplink_reported_down(c.params, std::nullopt).has_value(), c.down);
  // The duration is handed through as given; it plays no part in deciding whether the uplink is
  // down.
  EXPECT_EQ(uplink_reported_down(HealthParams{{"up", "0"}}, 50'000)->outage_ms, 50'000);
}

TEST(RouterHealth, UplinkChangesAndWords) {
  // The fields are `up`, `wan` and `upSrc`, in that order.
  const UplinkState before{"1", "lte", "read"};
  EXPECT_TRUE(uplink_changed(std::nullopt, {{"up", "1"}})) << "the first sight is a change";
  EXPECT_FALSE(uplink_changed(before, {{"up", "1"}, {"upSrc", "read"}})) << "a missing wan is not compared";
  EXPECT_TRUE(uplink_changed(before, {{"up", "0"}, {"upSrc", "read"}, {"wan", "lte"}}));
  // The WAN was unknown before and is named now, which is a change although `up` is the same. The
  // missing `upSrc` is not compared.
  EXPECT_TRUE(uplink_changed(UplinkState{"1", std::nullopt, "read"}, {{"up", "1"}, {"wan", "lte"}}));

  // For the state any "1" wins over a "0", and "unread" wins over both. For the WAN the first pair
  // counts, so "lte" stands before "wired". A list without `up` is unread, yet its WAN is still
  // named.
  const struct {
    std::optional<HealthParams> params;
    std::string state;
    std::string wan;
  } words[] = {
      {std::nullopt, "unread", "?"},
      {HealthParams{{"wan", "lte"}}, "unread", "lte"},
      {HealthParams{{"up", "0"}, {"wan", "lte"}, {"wan", "wired"}}, "down", "lte"},
      {HealthParams{{"up", "0"}, {"up", "1"}}, "up", "?"},
      {HealthParams{{"up", "1"}, {"upSrc", "unread"}}, "unread", "?"},
  };
  for (const auto& w : words) {
    EXPECT_EQ(uplink_state_word(w.params), w.state);
    EXPECT_EQ(uplink_wan_word(w.params), w.wan);
  }
}

TEST(RouterHealth, CrossVendorRule) {
  // Blanks around a name make no new vendor, but a different case does, and an empty name is not
  // counted.
  EXPECT_FALSE(spans_several_vendors(std::vector<std::string>{"peplink", " peplink "}));
  EXPECT_TRUE(spans_several_vendors(std::vector<std::string>{"Peplink", "peplink"}));
  EXPECT_FALSE(spans_several_vendors(std::vector<std::string>{"peplink", ""}));

  // Two failures of one vendor. The cradlepoint succeeded, so it does not make the failures span
  // vendors, and nothing is held.
  const std::vector<RouterPassOutcome> one_vendor = {{"peplink", true}, {"peplink", true}, {"cradlepoint", false}};
  const auto held_none = router_flag_list(one_vendor);
  EXPECT_FALSE(held_none.spans);
  EXPECT_EQ(held_none.process, (std::vector<bool>{true, true, true}));

  // Failures of two vendors at once: both are held, while the starlink's success between them is
  // still processed.
  const std::vector<RouterPassOutcome> two_vendors = {{"peplink", true}, {"starlink", false}, {"cradlepoint", true}};
  const auto held = router_flag_list(two_vendors);
  EXPECT_TRUE(held.spans);
  EXPECT_EQ(held.process, (std::vector<bool>{false, true, false}));
}

}  // namespace
}  // namespace hub
