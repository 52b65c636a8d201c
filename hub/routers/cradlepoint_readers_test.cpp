/*
 * Feeds JSON literals to the router readers and compares the views, refusals and masked text they
 * return. Most tests are tables: a loop parses the row's text, calls one reader and prints the
 * input on a mismatch, so a failing row names itself. The expected values fix which device, member
 * or rule wins, which blanks and letter case are tolerated, and what yields nothing. The tests
 * share no state and touch no network.
 */
#include "hub/routers/cradlepoint_readers.hpp"

#include <gtest/gtest.h>

#include "hub/core/text.hpp"
#include "testing/router_test_values.hpp"

namespace hub {
namespace {

using nlohmann::json;
using testing_support::expected_outcome;
using testing_support::fix_at;
using testing_support::unwrap_outcome;
using testing_support::wan_view;

// The parser throws on malformed text, so a typo in a literal ends the test with an exception
// instead of passing for a value the reader could not read.
json j(std::string_view text) {
  return json::parse(text);
}

TEST(CradlepointReaders, Envelope) {
  // Longer than cradlepoint_reason_chars, so the refusal must cut it: the 300 characters kept are
  // the opening bracket, a quote and 298 letters, without the closing quote and bracket.
  const std::string long_array = "[\"" + std::string(396, 'a') + "\"]";  // 400 characters of JSON
  // A row sets either a payload or a failure. Without a data member the whole answer is the
  // payload, but only when success is true. A refusal shows its reason trimmed; an empty, missing
  // or null reason gives the bare sentence, even beside a text in data. An object in data or an
  // array as reason is appended as JSON, masked and with its members in name order.
  struct Case {
    std::string answer;
    std::optional<std::string> payload;
    std::string failure;
  } cases[] = {
      {R"({"success":true,"data":true})", "true", ""},
      {R"({"success":true})", R"({"success":true})", ""},
      {R"({"data":5})", "5", ""},
      {R"({"success":"yes","data":null})", "null", ""},
      {R"({"success":"yes"})", std::nullopt, "unexpected response from the router"},
      {R"([true])", std::nullopt, "the router did not answer with JSON"},
      {R"({"success":false,"reason":"  not allowed "})", std::nullopt, "not allowed"},
      {R"({"success":false,"reason":""})", std::nullopt, "the router refused the request"},
      {R"({"success":false})", std::nullopt, "the router refused the request"},
      {R"({"success":false,"reason":null,"data":"x"})", std::nullopt, "the router refused the request"},
      {R"({"success":false,"data":{"key":"k","code":5}})", std::nullopt,
       R"(the router refused the request: {"code":5,"key":"•••"})"},
      {R"({"success":false,"data":{"exception":"bad","wpapsk":"hunter2"}})", std::nullopt,
       R"(the router refused the request: {"exception":"bad","wpapsk":"•••"})"},
      {R"({"success":false,"reason":)" + long_array + "}", std::nullopt,
       "the router refused the request: " + long_array.substr(0, 300) + "…"},
  };
  for (const auto& c : cases) {
    const auto answer = j(c.answer);
    EXPECT_EQ(unwrap_outcome(unwrap_cradlepoint_answer(answer)), expected_outcome(c.payload, c.failure)) << c.answer;
  }
}

// The third argument of wan_view tells whether the device states could be judged: disconnected and
// Standby both count as down, so the row is offline for certain, while connecting or a missing
// state leaves it open. Device names are matched without regard to case, and the connected state
// is trimmed too. An empty object or an array gives no view.
TEST(CradlepointReaders, UplinkFromWanDevices) {
  struct Case {
    std::string payload;
    std::optional<WanView> wan;
  } cases[] = {
      {R"({"ethernet-wan":{"status":{"connection_state":" Connected ","ipinfo":{"ip_address":"10.0.0.5"}}},)"
       R"("mdm-1":{"status":{"connection_state":"connected"}}})",
       wan_view("wired", true, true, "10.0.0.5", std::nullopt)},
      {R"({"WWAN-2G":{"status":{"connection_state":"connected"}}})", wan_view("repeater", true, true)},
      {R"({"MDM-A":{"status":{"connection_state":"connected"}}})", wan_view("lte", true, true)},
      {R"({"a":{"status":{"connection_state":"disconnected"}},"b":{"status":{"connection_state":"Standby"}}})",
       wan_view("none", false, true)},
      {R"({"a":{"status":{"connection_state":"connecting"}}})", wan_view("none", false, false)},
      {R"({"a":{"status":{}}})", wan_view("none", false, false)},
      {R"({})", std::nullopt},
      {R"([])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_wan_type(j(c.payload)), c.wan) << c.payload;
}

TEST(CradlepointReaders, ModemFromDiagnostics) {
  // The ethernet device has diagnostics but none of a modem, so two modems remain. The view comes
  // from mdm-b although mdm-a precedes it by name, because mdm-b is the connected one; nothing of
  // mdm-a, such as its carrier, may leak into the result.
  const auto payload = j(R"({
    "ethernet": {"diagnostics": {"OTHER": 1}},
    "mdm-a": {"diagnostics": {"MDN": "1", "PIN_STATUS": "READY", "CARRID": "First"},
              "status": {"connection_state": "disconnected"}},
    "mdm-b": {"diagnostics": {"RSRP": -99, "PIN_STATUS": "", "SIM": "NOSIM", "HOMECARRID": "Home",
                              "MODEMSYSMODE": "LTE", "DBM": "-71", "RSSI": -70, "RSRQ": "-11", "SINR": 12.5},
              "stats": {"out": 1500.7, "in": -3},
              "status": {"connection_state": "connected", "ipinfo": {"ip_address": "100.64.0.1"}}}
  })");
  EXPECT_EQ(modem_devices(payload).size(), 2u);
  const auto modem = read_cellular_diagnostics(payload);
  ASSERT_TRUE(modem);
  // Members not set below are compared at their defaults, so the negative "in" counter must leave
  // nothing in the view.
  ModemView expected;
  // The empty PIN_STATUS is passed over and SIM decides.
  expected.sim = "missing";
  expected.carrier = "Home";
  expected.mode = "LTE";
  // DBM wins over RSSI (-70) and is accepted as text.
  expected.rssi = -71;
  expected.rsrp = -99;
  expected.rsrq = -11;
  expected.sinr = 12.5;
  expected.connected = true;
  expected.ip = "100.64.0.1";
  // The counter 1500.7 loses its fraction.
  expected.txBytes = 1500;
  EXPECT_EQ(*modem, expected);

  // The first SIM member with text decides: "SIM PIN" is not recognised, and the READY after it is
  // not consulted. A DBM that is present but null likewise keeps RSSI from being used; only an
  // absent DBM lets -70 through.
  struct Case {
    std::string diagnostics;
    std::string sim;
    std::optional<double> rssi;
  } cases[] = {
      {R"({"MDN":"1","PIN_STATUS":"SIM PIN","SIM_STATUS":"READY"})", "unknown", std::nullopt},
      {R"({"MDN":"1","SIM_STATUS":"Sim Locked","DBM":null,"RSSI":-70})", "locked", std::nullopt},
      {R"({"MDN":"1","SIM":"absent","RSSI":-70})", "missing", -70},
      {R"({"MDN":"1","PIN_STATUS":7})", "unknown", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto view = read_cellular_diagnostics(j(R"({"m":{"diagnostics":)" + c.diagnostics + "}}"));
    ASSERT_TRUE(view) << c.diagnostics;
    EXPECT_EQ(view->sim, c.sim) << c.diagnostics;
    EXPECT_EQ(view->rssi, c.rssi) << c.diagnostics;
    EXPECT_FALSE(view->connected);  // no state: the first modem, connection unknown
  }
  // Beyond 64 bits a counter is the largest value.
  EXPECT_EQ(read_cellular_diagnostics(j(R"({"m":{"diagnostics":{"MDN":1},"stats":{"out":1e40}}})"))->txBytes,
            UINT64_MAX);
  // A device without modem diagnostics gives no view at all, not one full of unknowns.
  EXPECT_FALSE(read_cellular_diagnostics(j(R"({"eth":{"diagnostics":{"X":1}}})")));
}

TEST(CradlepointReaders, ProductAndFirmware) {
  const auto fw = j(R"({"major_version":7,"minor_version":22,"patch_version":60})");
  EXPECT_EQ(*read_product_info(j(R"({"product_name":"IBR900","mac0":"00:30"})"), &fw),
            (ModelView{"IBR900", "7.22.60", "00:30", std::nullopt}));
  // Parts may be text or numbers; 1.9 is cut to 1 and the missing patch is left out.
  EXPECT_EQ(version_from_parts(j(R"({"major_version":"7","minor_version":1.9})")), "7.1");
  // A number beyond 64 bits is held at the smallest value, and the unreadable minor part is
  // skipped.
  EXPECT_EQ(version_from_parts(j(R"({"major_version":-1e30,"minor_version":"x","patch_version":3})")),
            "-9223372036854775808.3");
  // Without a readable major part there is no version, even though the minor part is fine.
  const auto bad = j(R"({"major_version":"x","minor_version":1})");
  EXPECT_EQ(read_product_info(j(R"({"product_name":"A"})"), &bad)->firmware, std::nullopt);
  // Either answer may also be a bare string, which is trimmed.
  const auto text_fw = j(R"(" 7.0 ")");
  EXPECT_EQ(*read_product_info(j(R"(" E300 ")"), &text_fw), (ModelView{"E300", "7.0", std::nullopt, std::nullopt}));
  // A MAC address alone is not enough for a view; a null firmware pointer means that answer was
  // not read.
  EXPECT_FALSE(read_product_info(j(R"({"mac0":"00:30"})"), nullptr));
  EXPECT_EQ(*read_product_info(j("{}"), &fw), (ModelView{std::nullopt, "7.22.60", std::nullopt, std::nullopt}));
}

TEST(CradlepointReaders, ApnRule) {
  EXPECT_EQ(cellular_rule_score(j(R"({"trigger_string":"type|is|mdm"})")), 1);
  // The type match counts 1 and the modem object with the uid match counts 6, which makes 7.
  EXPECT_EQ(cellular_rule_score(j(R"({"modem":{},"trigger_string":"type|is|mdm%uid|is|ABC"})")), 7);
  EXPECT_EQ(cellular_rule_score(j(R"({"modem":{},"trigger_string":"uid|is|x"})")), 6);
  EXPECT_EQ(cellular_rule_score(j(R"({"trigger_string":"type|is|ethernet"})")), std::nullopt);
  EXPECT_EQ(cellular_rule_score(j(R"({"modem":"x","trigger_string":"MDM"})")), std::nullopt);

  // The scores are 1, 7 and 7, so the rule at index 1 is taken. Its mode comes back lower-cased
  // and its APN trimmed.
  const auto chosen = read_apn_rule(j(R"([{"trigger_string":"type|is|mdm"},
      {"modem":{"apn_mode":"Manual","manual_apn":"  iot "},"trigger_string":"type|is|mdm%uid|is|ABC"},
      {"modem":{"apn_mode":"auto"},"trigger_string":"type|is|mdm%uid|is|DEF"}])"));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->first, 1u);  // highest score, earliest among equals
  EXPECT_EQ(chosen->second, (ApnView{"manual", "iot"}));

  // Default mode reads as auto and drops a leftover manual_apn. Without apn_mode, a manual_apn
  // implies manual and its absence implies auto.
  struct Case {
    std::string modem;
    ApnView view;
  } cases[] = {
      {R"({"apn_mode":"Default","manual_apn":"x"})", {"auto", std::nullopt}},
      {R"({"apn_mode":"manual"})", {"manual", std::nullopt}},
      {R"({"apn_mode":"Custom"})", {"custom", std::nullopt}},
      {R"({"manual_apn":"iot"})", {"manual", "iot"}},
      {R"({})", {"auto", std::nullopt}},
  };
  for (const auto& c : cases) {
    // No trigger_string here: a modem object alone makes a rule cellular.
    const auto rule = read_apn_rule(j(R"([{"modem":)" + c.modem + "}]"));
    ASSERT_TRUE(rule) << c.modem;
    EXPECT_EQ(rule->second, c.view) << c.modem;
  }
  EXPECT_EQ(read_apn_rule(j(R"([{"trigger_string":"mdm"}])"))->second, (ApnView{"auto", std::nullopt}));
  EXPECT_FALSE(read_apn_rule(j(R"([{"trigger_string":"eth"}])")));
  // The rules must be an array; an object with numbered members is not taken for one.
  EXPECT_FALSE(read_apn_rule(j(R"({"0":{}})")));
}

TEST(CradlepointReaders, GpsSupport) {
  // The latitude only has to be present, so null counts.
  EXPECT_EQ(cradlepoint_gps_support(j(R"({"fix":{"lat":null}})")), GpsSupport::yes);
  EXPECT_EQ(cradlepoint_gps_support(j(R"({"data":{"fix":{"latitude":{"degree":1}}}})")), GpsSupport::yes);
  EXPECT_EQ(cradlepoint_gps_support(j(R"({"fix":{}})")), GpsSupport::unknown);
  // A top-level fix hides the one under data, even when it is not an object.
  EXPECT_EQ(cradlepoint_gps_support(j(R"({"fix":"x","data":{"fix":{"lat":1}}})")), GpsSupport::unknown);
  EXPECT_EQ(cradlepoint_gps_support(j(R"({})")), GpsSupport::unknown);
}

TEST(CradlepointReaders, ReadPathCheck) {
  const std::string outside = "read takes an /api/status/… or /api/config/… path";
  const std::string not_plain = "that is not a plain path";
  const std::string characters = "a path is letters, digits, '/', '_', '-' and '.'";
  // The checks run in the order tree, plain path, characters, and the first that fails names the
  // refusal. Percent signs are refused as characters and never decoded.
  struct Case {
    std::string path;
    std::optional<std::string> refusal;
    std::string checked;
  } cases[] = {
      {"  /api/status/wan/devices ", std::nullopt, "/api/status/wan/devices"},
      {"/api/status", std::nullopt, "/api/status"},
      {"/api/config/system/gps.enabled_2-x", std::nullopt, "/api/config/system/gps.enabled_2-x"},
      {"/api/status/", not_plain, ""},
      {"/api/status/../config", not_plain, ""},
      {"/api/status/x?y=1", not_plain, ""},
      {"/api/status?x=1", outside, ""},  // the tree is checked first
      {"/api/status//x", not_plain, ""},
      {"/api/status/a#b", not_plain, ""},
      {"/api/control/system", outside, ""},
      {"/api/statusx", outside, ""},
      {"/api/status/wan devices", characters, ""},
      {"/api/status/%2e%2e", characters, ""},
      {"/api/status/caf\xC3\xA9", characters, ""},
  };
  for (const auto& c : cases) {
    const auto got = check_read_path(c.path);
    EXPECT_EQ(got.refusal, c.refusal) << c.path;
    // Only accepted rows say what path is returned; in the others the empty text is a filler.
    if (!c.refusal) {
      EXPECT_EQ(got.path, c.checked);
    }
  }
}

TEST(CradlepointReaders, SecretsAreMasked) {
  // Everything under a secret name is masked at any depth, so the harmless-looking members inside
  // community go too. Numbers and booleans become the mask as well, while null stays null. The
  // name "key" must match exactly, which spares keyboard.
  auto value = j(R"({"wlan":[{"ssid":"Boat","wpapsk":"hunter2","Token":5,"password":null,
      "community":[{"name":"public","n":1,"on":true,"z":null}],"key":"k1","keyboard":"qwerty",
      "passphrase":"p","wep_key":"w","WEPKEY0":"w0","auth_key":"a","adminPassword":"x","radius_pass":"r"}]})");
  redact_router_json(value);
  // The dump lists members in byte order, so upper-case names come first.
  EXPECT_EQ(value.dump(),
            R"({"wlan":[{"Token":"•••","WEPKEY0":"•••","adminPassword":"•••","auth_key":"•••",)"
            R"("community":[{"n":"•••","name":"•••","on":"•••","z":null}],"key":"•••","keyboard":"qwerty",)"
            R"("passphrase":"•••","password":null,"radius_pass":"•••","ssid":"Boat","wep_key":"•••",)"
            R"("wpapsk":"•••"}]})");
  EXPECT_EQ(secret_key_words().front(), "password");
  EXPECT_EQ(char_count(secret_mask), 3u);
  // Three characters, but nine bytes: each bullet takes three bytes in UTF-8, so the size must not
  // be used as a length on screen.
  EXPECT_EQ(secret_mask.size(), 9u);
}

}  // namespace
}  // namespace hub
