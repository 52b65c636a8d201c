/*
 * Feeds hand-written router answers to the Peplink readers and compares what comes back with the
 * expected values. The cases mostly sit in tables: a loop parses each row's text with `j`, calls
 * one reader and streams that text into the failure message, so a failing row can be found. The
 * rows fix the tolerant side of the readers: numbers given as text, padded text, values of the
 * wrong type, and several member names for one fact. No state passes from one test to the next.
 */
#include "hub/routers/peplink_readers.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "testing/router_test_values.hpp"

namespace hub {
namespace peplink_readers_test {
namespace {

using nlohmann::json;
using testing_support::expected_outcome;
using testing_support::fix_at;
using testing_support::unwrap_outcome;
using testing_support::wan_view;

// Throws on malformed text, so a typing slip in a case ends its test with an exception instead of
// reaching the reader as odd input.
json j(std::string_view text) {
  return json::parse(text);
}

// `stat` is matched exactly, so "OK" is no success. A "fail" passes on the router's own message,
// trimmed, and gets a stock sentence when there is none.
TEST(PeplinkReaders, Envelope) {
  struct Case {
    std::string answer;
    std::optional<std::string> payload;  // compact JSON of the payload, or none
    // Empty on the rows that expect a payload.
    std::string failure;
  } cases[] = {
      {R"({"stat":"ok","response":{"a":1}})", R"({"a":1})", ""},
      {R"({"stat":"ok","x":2})", R"({"stat":"ok","x":2})", ""},  // no response: the whole answer
      {R"({"stat":"fail","message":"  not allowed "})", std::nullopt, "not allowed"},
      {R"({"stat":"fail"})", std::nullopt, "the router refused the request"},
      {R"({"stat":"OK"})", std::nullopt, "unexpected response from the router"},
      {R"({"response":1})", std::nullopt, "unexpected response from the router"},
      {R"([1,2])", std::nullopt, "the router did not answer with JSON"},
  };
  for (const auto& c : cases) {
    const auto answer = j(c.answer);
    EXPECT_EQ(unwrap_outcome(unwrap_peplink_answer(answer)), expected_outcome(c.payload, c.failure)) << c.answer;
  }
}

// The code counts as a number or as text, and the message is matched in any letter case. Neither
// matters unless `stat` is "fail": code 401 beside "ok" is no lost session. A message that is not
// text, or an answer that is a bare string, gives false rather than an error.
TEST(PeplinkReaders, LostSession) {
  struct Case {
    std::string answer;
    bool lost;
  } cases[] = {
      {R"({"stat":"fail","code":401})", true},
      {R"({"stat":"fail","code":"401"})", true},
      {R"({"stat":"fail","code":500,"message":"Please Login first"})", true},
      {R"({"stat":"fail","message":" SESSION expired"})", true},
      {R"({"stat":"fail","message":"Unauthorized"})", true},
      {R"({"stat":"fail","code":500,"message":"internal error"})", false},
      {R"({"stat":"ok","code":401})", false},
      {R"({"stat":"fail","message":7})", false},
      {R"("fail")", false},
  };
  for (const auto& c : cases) EXPECT_EQ(peplink_answer_status(j(c.answer)), c.lost) << c.answer;
}

TEST(PeplinkReaders, WanEntriesFollowOrderThenNames) {
  // The number 2 in `order` finds the key "2", and the repeated "1" is taken once. "9" names a
  // text and `true` names no connection, so both drop out. "3" is missing from `order` and follows
  // at the end, which gives 2, 1, 3.
  const auto payload = j(R"({"order":[2,"1","1","9",true],"1":{"n":1},"2":{"n":2},"3":{"n":3},"9":"text"})");
  std::vector<int> seen;
  // The entries are pointers into `payload`, so it has to stay alive, as a named value, while they
  // are read.
  for (const auto* entry : peplink_wan_entries(payload)) seen.push_back((*entry)["n"]);
  EXPECT_EQ(seen, (std::vector<int>{2, 1, 3}));
  EXPECT_TRUE(peplink_wan_entries(j("[1]")).empty());
}

// A message of being connected outweighs a red light, while "Connecting" does not count as
// connected. A light that is neither green nor red, or not text at all, settles nothing and leaves
// the state unknown.
TEST(PeplinkReaders, LinkState) {
  struct Case {
    std::string entry;
    PeplinkLinkState state;
  } cases[] = {
      {R"({"statusLed":" GREEN "})", PeplinkLinkState::Up},
      {R"({"message":"Connected to ISP"})", PeplinkLinkState::Up},
      {R"({"statusLed":"red","message":"Connected"})", PeplinkLinkState::Up},
      {R"({"statusLed":"red"})", PeplinkLinkState::Down},
      {R"({"message":"No Cable Detected"})", PeplinkLinkState::Down},
      {R"({"message":"Cable detached"})", PeplinkLinkState::Down},
      {R"({"message":"Disabled"})", PeplinkLinkState::Down},
      {R"({"statusLed":"yellow","message":"Connecting"})", PeplinkLinkState::Unknown},
      {R"({"statusLed":5})", PeplinkLinkState::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(peplink_link_state(j(c.entry)), c.state) << c.entry;
}

TEST(PeplinkReaders, Uplink) {
  // Connection 3 is last in the order but the only one that is up, so it is the one described. Its
  // address is trimmed, and the text "3600.9" is cut to 3600 whole seconds.
  const auto up =
      read_peplink_wan_type(j(R"({"response":{"order":[1,2,3],)"
                              R"("1":{"statusLed":"red"},"2":{"statusLed":"gray"},)"
                              R"("3":{"statusLed":"green","type":"Cellular","ip":" 10.1.2.3 ","uptime":"3600.9"}}})"));
  ASSERT_TRUE(up);
  EXPECT_EQ(*up, (wan_view("lte", true, true, "10.1.2.3", 3600)));

  struct Case {
    std::string type;
    std::string wan;
  } kinds[] = {{R"("WiFi WAN")", "repeater"}, {R"("Ethernet")", "wired"}, {"7", "wired"}, {R"("MODEM")", "lte"}};
  // A type that is not text, here 7, falls back to "wired". The negative uptime in each row must
  // come back as absent, not wrap round to a huge unsigned number.
  for (const auto& c : kinds) {
    const auto view = read_peplink_wan_type(j(R"({"1":{"statusLed":"green","uptime":-5,"type":)" + c.type + "}}"));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->wan, c.wan) << c.type;
    EXPECT_FALSE(view->uptimeS);
  }
  // The light "x" leaves connection 2 in an unknown state, so the third value is false: not every
  // link is known to be down. In the next check both are down and it is true.
  EXPECT_EQ(*read_peplink_wan_type(j(R"({"1":{"statusLed":"red"},"2":{"statusLed":"x"}})")),
            (wan_view("none", false, false, std::nullopt, std::nullopt)));
  // "disconnected" contains "connected", so a plain search for the shorter word would wrongly
  // report this link as up.
  EXPECT_EQ(*read_peplink_wan_type(j(R"({"1":{"statusLed":"red"},"2":{"message":"disconnected"}})")),
            (wan_view("none", false, true, std::nullopt, std::nullopt)));
  // With no connection to look at there is no view at all, which differs from a view that says
  // "none".
  EXPECT_FALSE(read_peplink_wan_type(j(R"({"order":[]})")));
  EXPECT_FALSE(read_peplink_wan_type(j(R"("x")")));
  // Beyond 64 bits the uptime is the largest value.
  EXPECT_EQ(read_peplink_wan_type(j(R"({"1":{"statusLed":"green","uptime":1e30}})"))->uptimeS, UINT64_MAX);
}

TEST(PeplinkReaders, Modem) {
  // Both connections carry a `cellular` object; the one expected is "2", first in `order` and
  // connected. Its "-99.5" is read as a number, "x" for `sinr` is not one and is left out of the
  // expected view, and the blank `dataTechnology` gives way to `network`.
  const auto modem =
      read_peplink_cellular(j(R"({"order":["2","1"],"1":{"cellular":{"sim":"ready"}},)"
                              R"("2":{"ip":"10.9.9.9","message":"Connected","cellular":{)"
                              R"("simStatus":"SIM Card is Ready","signal":{"rssi":-70,"rsrp":"-99.5"},)"
                              R"("rsrq":-11,"sinr":"x","carrier":"Sea","dataTechnology":" ","network":"LTE"}}})"));
  ASSERT_TRUE(modem);
  ModemView expected;
  expected.sim = "ok";
  expected.rssi = -70;
  expected.rsrp = -99.5;
  expected.rsrq = -11;  // not in the signal object: from the cellular object
  expected.carrier = "Sea";
  expected.mode = "LTE";
  expected.ip = "10.9.9.9";
  expected.connected = true;
  EXPECT_EQ(*modem, expected);

  // An empty `simStatus` falls through to `sim`, and wording that is not recognised, such as "Not
  // inserted", gives "unknown". In the third row `signal` is present but no object: the rssi then
  // comes from the cellular object (-60), not from `signalLevel` (-1). In the last row
  // `signalLevel` is used but lacks an rssi, so -61 is found one level up.
  struct Case {
    std::string cellular;
    std::string sim;
    std::optional<double> rssi;
  } cases[] = {
      {R"({"simStatus":"Not inserted"})", "unknown", std::nullopt},
      {R"({"simStatus":"","sim":"No SIM Card Detected"})", "missing", std::nullopt},
      {R"({"sim":"sim card is locked","signal":5,"signalLevel":{"rssi":-1},"rssi":-60})", "locked", -60},
      {R"({"signalLevel":{"rsrp":-1},"rssi":-61})", "unknown", -61},
  };
  for (const auto& c : cases) {
    const auto view = read_peplink_cellular(j(R"({"1":{"cellular":)" + c.cellular + "}}"));
    ASSERT_TRUE(view) << c.cellular;
    EXPECT_EQ(view->sim, c.sim) << c.cellular;
    EXPECT_EQ(view->rssi, c.rssi) << c.cellular;
    EXPECT_FALSE(view->connected);
  }
  // A `cellular` member that is not an object does not make the connection a modem.
  EXPECT_FALSE(read_peplink_cellular(j(R"({"1":{"cellular":"lte"}})")));
}

TEST(PeplinkReaders, DeviceFactsAndFirmware) {
  // The blank `productName` counts as missing, so `model` supplies the name.
  EXPECT_EQ(*read_peplink_device_info(j(R"({"stat":"ok","response":{"device":{"productName":"  ","model":"BR1",)"
                                        R"("firmwareVersion":"8.1","mac":"aa","serialNumber":"S1"}}})")),
            (ModelView{"BR1", "8.1", "aa", "S1"}));
  // `system` is a text and is passed over for the object in `info`, where `firmware` stands in for
  // `firmwareVersion`.
  EXPECT_EQ(*read_peplink_device_info(j(R"({"system":"x","info":{"firmware":"7"}})")),
            (ModelView{std::nullopt, "7", std::nullopt, std::nullopt}));
  // A serial number alone is too little to make a view.
  EXPECT_FALSE(read_peplink_device_info(j(R"({"serialNumber":"S1"})")));

  // Keys are compared as text, so "10" comes before "2" and its version "b" wins.
  EXPECT_EQ(read_peplink_firmware(j(R"({"2":{"inUse":true,"version":"a"},"10":{"inUse":true,"version":"b"}})")), "b");
  // The first entry in use decides: it has no version, and the search does not go on to entry 2.
  EXPECT_EQ(read_peplink_firmware(j(R"({"1":{"inUse":true},"2":{"inUse":true,"version":"b"}})")), std::nullopt);
  // `order` is never taken for a firmware entry, even when it looks like one, and `inUse` must be
  // a real boolean, so the text "true" does not count.
  EXPECT_EQ(read_peplink_firmware(j(R"({"order":{"inUse":true,"version":"o"},"1":{"inUse":"true","version":"x"},)"
                                    R"("3":{"inUse":true,"version":" 8.3 "}})")),
            "8.3");
}

// A negative accuracy is dropped while the fix is kept, but an accuracy of "0" is a value and
// stays 0.0. Latitude 0 with longitude 0 is refused as a position, as are a latitude beyond 90, a
// coordinate that is not finite and a missing one.
TEST(PeplinkReaders, PositionAndGps) {
  struct Case {
    std::string answer;
    std::optional<NmeaFix> fix;
  } cases[] = {
      {R"({"stat":"ok","response":{"location":{"latitude":"52.1","longitude":4.3,"accuracy":-1}}})", fix_at(52.1, 4.3)},
      {R"({"response":{"lat":1,"lng":2,"accuracy":"0"}})", fix_at(1, 2, 0.0)},
      {R"({"location":{"lat":-3,"lon":-4}})", fix_at(-3, -4)},
      // An accuracy that is not finite is unbounded, a fix the watch never counts, as the
      // Cradlepoint reader takes one; let through as none, it would read as a precise fix.
      {R"({"response":{"lat":1,"lng":2,"accuracy":"inf"}})", fix_at(1, 2, std::numeric_limits<double>::infinity())},
      {R"({"response":{"lat":1,"lng":2,"accuracy":"NaN"}})", fix_at(1, 2, std::numeric_limits<double>::infinity())},
      {R"({"lat":0,"lon":0})", std::nullopt},
      {R"({"lat":91,"lon":0})", std::nullopt},
      {R"({"lat":"nan","lon":1})", std::nullopt},
      {R"({"lat":1})", std::nullopt},
      {R"({"response":[1]})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_peplink_fix(j(c.answer)), c.fix) << c.answer;

  const auto [on, fix] =
      read_peplink_gps_state(j(R"({"stat":"ok","response":{"gps":true,"location":{"lat":1,"lon":2}}})"));
  EXPECT_EQ(on, true);
  EXPECT_TRUE(fix);
  EXPECT_EQ(read_peplink_gps_state(j(R"({"response":{"gps":"true"}})")).first, std::nullopt);

  // "yes" takes both `stat` "ok" and a position: the last row has the position but no `stat` and
  // stays unknown. "no" takes a refusal that speaks of missing support; other refusals, such as a
  // lost session, say nothing about the GPS.
  struct Support {
    std::string answer;
    GpsSupport support;
  } supports[] = {
      {R"({"stat":"ok","response":{"location":{"lat":1,"lon":2}}})", GpsSupport::yes},
      {R"({"stat":"ok","response":{}})", GpsSupport::unknown},
      {R"({"stat":"fail","message":"GPS is not supported on this model"})", GpsSupport::no},
      {R"({"stat":"fail","message":"Session timeout"})", GpsSupport::unknown},
      {R"({"response":{"lat":1,"lon":2}})", GpsSupport::unknown},
  };
  for (const auto& c : supports) EXPECT_EQ(peplink_gps_support(j(c.answer)), c.support) << c.answer;
}

// In the second row the byte E9 rules out the whole second value, the third has nothing before its
// ";", and the tabs round "c=3" are trimmed, so two of four values remain.
TEST(PeplinkReaders, SessionCookieFromEverySetCookie) {
  struct Case {
    std::vector<std::string_view> values;
    std::string cookie;
  } cases[] = {
      {{"a=1; Path=/; HttpOnly", "b=2; Secure"}, "a=1; b=2"},
      {{"a=1", "bad=\xE9; Path=/", "  ; Path=/", "\tc=3 \t"}, "a=1; c=3"},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(peplink_cookie_text(c.values), c.cookie);
}

}  // namespace
}  // namespace peplink_readers_test
}  // namespace hub
