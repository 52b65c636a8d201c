/*
 * Pins down the exact text of batch bodies, addresses and debug lines, and the limits items are
 * cut to. The functions under test keep no state, so the cases need no fixture and no cloud: each
 * test builds its input, calls the function and compares the whole result. Tables of cases print
 * their input on failure, to tell which row broke.
 */
#include "hub/cloud/report_batch.hpp"

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace hub {
namespace {

using nlohmann::json;

// Keys that sort in the order they are numbered.
std::string fmt_key(int i) {
  // The padding to two digits keeps name order equal to number order; without it "k10" would sort
  // before "k2".
  return fmt::format("k{:02}", i);
}

TEST(ReportBatch, Utf8CutNeverSplitsACharacter) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string expected;
  };
  const std::string two = "\xC3\xA9";  // é, two bytes
  const Case cases[] = {
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"ab" + two, 3, "ab"},  // byte 3 is the second byte of é
      {"a" + two, 3, "a" + two},
      {"\xF0\x9F\x98\x80x", 3, ""},  // a four-byte character does not fit
      {"", 0, ""},
  };
  // In the third row text[3] is a continuation byte, so the cut moves from 3 to 2. In the fourth
  // the character ends exactly at the limit and stays. The four-byte character backs up all the
  // way to 0 and leaves nothing.
  for (const auto& c : cases) EXPECT_EQ(truncate_utf8(c.text, c.limit), c.expected) << c.text;

  // 300 bytes whose 257th byte is the second byte of a two-byte character: cut to 255.
  const std::string value = std::string(255, 'v') + two + std::string(43, 'w');
  EXPECT_EQ(truncate_utf8(value, 256), std::string(255, 'v'));
  // Text of exactly the limit comes back whole, without a look at the byte after it.
  EXPECT_EQ(truncate_utf8(std::string(256, 'x'), 256), std::string(256, 'x'));
}

TEST(ReportBatch, CleaningDropsBadParamsAndKeepsTwentyFourKeys) {
  ReportItem item{std::string(70, 'd'), "modem.measurement", {}};
  // The keys sit on both sides of the limit of 64 bytes: 64 is kept, 65 is dropped whole. The
  // value of 300 bytes is cut to 256 instead.
  item.params[std::string(64, 'k')] = "kept";
  item.params[std::string(65, 'k')] = "dropped whole";
  item.params[""] = "no key";
  item.params["empty"] = "";
  item.params["long"] = std::string(300, 'x');
  const auto cleaned = sanitize_report_item(item);
  // Three params are gone, yet the count is 0, because it covers only keys beyond the cap of 24.
  EXPECT_EQ(cleaned.dropped, 0u);
  EXPECT_EQ(cleaned.item.device, std::string(64, 'd'));
  EXPECT_EQ(cleaned.item.params, (ReportParamMap{{std::string(64, 'k'), "kept"}, {"long", std::string(256, 'x')}}));

  ReportItem wide{"r1", "e", {}};
  for (int i = 0; i < 30; ++i) wide.params[fmt_key(i)] = "1";
  const auto cut = sanitize_report_item(wide);
  // 30 keys less the 24 allowed leaves 6, and the ones that stay are the first by name, k00 to
  // k23.
  EXPECT_EQ(cut.dropped, 6u);
  ASSERT_EQ(cut.item.params.size(), 24u);
  EXPECT_EQ(cut.item.params.begin()->first, fmt_key(0));
  EXPECT_EQ(cut.item.params.rbegin()->first, fmt_key(23));
}

TEST(ReportBatch, BodyListsMembersInByteOrderAndSeqOnlyWhenGiven) {
  // "ver" is given before "name" to show that the output order comes from the names and not from
  // the building order.
  const std::vector<ReportItem> items = {{"hub_1", "hub.status", {{"ver", "0.3.61"}, {"name", "Blue"}}}};
  EXPECT_EQ(compact_json(encode_report_batch(BatchKind::delta, 7, "0123456789ab4def", items, "0.3.61")),
            R"({"agent":{"av":"0.3.61","tier":"hub"},"boot":"0123456789ab4def","items":[{"device":"hub_1",)"
            R"("event":"hub.status","params":{"name":"Blue","ver":"0.3.61"}}],"kind":"delta","ok":[],"seq":7,"v":1})");
  const auto keyframe = encode_report_batch(BatchKind::keyframe, std::nullopt, "b", {}, "0.3.61");
  EXPECT_FALSE(keyframe.contains("seq"));
  EXPECT_EQ(keyframe["kind"], "keyframe");
  // An empty list must be written as [] and not as null.
  EXPECT_EQ(keyframe["items"], json::array());
}

TEST(ReportBatch, QueryCarriesTheHubAndEndsWithRelayAndAutoUpdate) {
  struct Case {
    std::string base;
    std::optional<std::string> ack;
    std::string expected;
  };
  const Case cases[] = {
      {"https://cloud.example//", std::nullopt,
       "https://cloud.example/api/agent/batch?vid=v+1&device=hub_1&t=tK%2B9%2Fx%3DQ&anchorsig=7&relay=1&autoupd=1"},
      {"https://cloud.example", std::string(""),
       "https://cloud.example/api/agent/batch?vid=v+1&device=hub_1&t=tK%2B9%2Fx%3DQ&anchorsig=7&relay=1&autoupd=1"},
      {"http://127.0.0.1:18471/base", std::string("c1,c2"),
       "http://127.0.0.1:18471/base/api/agent/batch?vid=v+1&device=hub_1&t=tK%2B9%2Fx%3DQ&ack=c1%2Cc2&anchorsig=7&"
       "relay=1&autoupd=1"},
  };
  // The rows cover two trailing slashes on the base, an empty ack, which must give the same
  // address as none, and a base with a port and a path. "v 1" becomes v+1, and the "+", "/" and
  // "=" of the token become %2B, %2F and %3D.
  for (const auto& c : cases) {
    const auto url = batch_query(c.base, "v 1", "hub_1", "tK+9/x=Q", c.ack, 7);
    ASSERT_TRUE(url) << c.base;
    EXPECT_EQ(*url, c.expected);
  }
  EXPECT_FALSE(batch_query("not a url", "v", "d", "t", std::nullopt, 0));
}

TEST(ReportBatch, DebugDumpHidesSecretsOnly) {
  struct Case {
    const char* key;
    bool secret;
  };
  const Case cases[] = {{"t", true},          {"K", true},      {"Auth_Header", true}, {"wifiPassword", true},
                        {"my_api_key", true}, {"PSK", true},    {"device", false},     {"anchorsig", false},
                        {"tt", false},        {"signal", false}};
  // "K" and "PSK" show that case is ignored, "tt" that a single letter counts only as the whole
  // name, and "anchorsig" that a harmless name stays readable.
  for (const auto& c : cases) EXPECT_EQ(is_secret_key(c.key), c.secret) << c.key;

  const json body = {
      {"items",
       json::array(
           {{{"device", "d1"}, {"event", "e"}, {"params", {{"Auth_Header", "abc"}, {"anchorsig", "7"}, {"t", "x"}}}}})},
      {"kind", "delta"}};
  // The marker's brackets are percent-encoded in the query but stand as they are in the JSON body.
  // The token is hidden in the address and "t" in the item's params, while "vid" and "anchorsig"
  // keep their values.
  EXPECT_EQ(log_batch_debug("https://c.example/api/agent/batch?vid=v&device=d1&t=tK%2B9&anchorsig=7", body),
            "batch debug: POST https://c.example/api/agent/batch?vid=v&device=d1&t=%5Bredacted%5D&anchorsig=7 "
            R"({"items":[{"device":"d1","event":"e","params":{"Auth_Header":"[redacted]","anchorsig":"7",)"
            R"("t":"[redacted]"}}],"kind":"delta"})");
  // An address that does not parse is replaced whole.
  EXPECT_EQ(log_batch_debug("::", json::object()), "batch debug: POST [redacted] {}");
}

TEST(ReportBatch, BuildersMakeTheStandardItems) {
  const auto status = hub_status_item("hub_1", "Blue", "0.3.61", "linux", std::string("0.4.0"), 7);
  EXPECT_EQ(status.event, "hub.status");
  EXPECT_EQ(status.params,
            (ReportParamMap{
                {"anchorsig", "7"}, {"name", "Blue"}, {"platform", "linux"}, {"update", "0.4.0"}, {"ver", "0.3.61"}}));
  EXPECT_FALSE(hub_status_item("hub_1", "Blue", "0.3.61", "linux", std::string(""), 0).params.contains("update"));

  const ReportParamMap reading = {{"wanKb_wan1", "10"}, {"signal", "-70"}};
  // The router's own wanKb_wan1 goes in both cases; a cellular total of 0 adds nothing, 512 adds
  // one counter.
  EXPECT_EQ(modem_measurement_item("r1", reading, 0).params, (ReportParamMap{{"signal", "-70"}}));
  EXPECT_EQ(modem_measurement_item("r1", reading, 512).params,
            (ReportParamMap{{"signal", "-70"}, {"wanKb_cellular", "512"}}));

  // "watering" comes twice, and the later "1" wins over "0".
  const auto valve = linktap_measurement_item("A1", {{"signal", "80"}, {"watering", "0"}, {"watering", "1"}});
  EXPECT_EQ(valve.device, "lt_A1");
  EXPECT_EQ(valve.params, (ReportParamMap{{"signal", "80"}, {"watering", "1"}}));
  // A later repeat with an empty value does not replace the earlier one.
  EXPECT_EQ(gps_heartbeat_item("g1", {{"a", "1"}, {"a", ""}}).params, (ReportParamMap{{"a", "1"}}));
}

TEST(ReportBatch, DetailIsStrippedOnlyWithoutALiveWatch) {
  const ReportItem modem{"r1", "modem.measurement", {{"signal", "-70"}, {"operator", "Vodafone"}, {"rssi", "-60"}}};
  // "signal" and "rssi" are detail of a router's reading; "operator" is not on the list and stays.
  EXPECT_EQ(strip_measurement_detail(modem, false).params, (ReportParamMap{{"operator", "Vodafone"}}));
  EXPECT_EQ(strip_measurement_detail(modem, true).params, modem.params);
  const ReportItem valve{"lt_A1", "linktap.measurement", {{"signal", "80"}, {"rssi", "1"}}};
  // "rssi" is on the router's list, but of a valve's reading only "signal" is removed, so it
  // survives here. The GPS fix below keeps "sats" for the same reason: the event decides.
  EXPECT_EQ(strip_measurement_detail(valve, false).params, (ReportParamMap{{"rssi", "1"}}));
  const ReportItem fix{"g1", "gps.measurement", {{"sats", "9"}}};
  EXPECT_EQ(strip_measurement_detail(fix, false).params, fix.params);
}

}  // namespace
}  // namespace hub
