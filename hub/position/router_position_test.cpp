/*
 * Runs router answers through the position reader and checks the fix that comes out, or that none
 * does. Payloads from a shared data file carry their expected fix beside them, a table adds
 * envelope shapes and odd number forms as raw JSON text, and the last test calls the degree
 * conversion directly. Signs are checked apart from values, because a zero coordinate can carry
 * one.
 */
#include "hub/position/router_position.hpp"

#include "hub/net/router_json.hpp"
#include "testing/build_paths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

namespace hub {
namespace {

using nlohmann::json;

// The payloads the front end's Cradlepoint driver is tested from too
// (app/web/routers/drivers/other_drivers.dom.test.ts), in the router's {success, data} answer.
TEST(RouterPosition, TheSharedCradlepointPayloads) {
  std::ifstream in(testing_support::source_path("common/testdata/cradlepoint_position.json"));
  ASSERT_TRUE(in) << "common/testdata/cradlepoint_position.json";
  const json cases = json::parse(in)["cases"];
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const std::string name = c["name"];
    // The file holds bare payloads, so the envelope is put around them here and the reader has to
    // unwrap `data`.
    const auto fix = read_location_json(json{{"success", true}, {"data", c["payload"]}});
    ASSERT_EQ(fix.has_value(), !c["fix"].is_null()) << name;
    if (!fix) continue;
    EXPECT_NEAR(fix->lat, c["fix"]["lat"].get<double>(), 1e-9) << name;
    EXPECT_NEAR(fix->lon, c["fix"]["lon"].get<double>(), 1e-9) << name;
    // Three expectations are possible: no `acc` means the fix must have none, a number must match
    // exactly, and `unreliable` stands for infinity, which JSON cannot write as a number.
    std::optional<double> acc;
    if (c["fix"].contains("acc")) acc = c["fix"]["acc"].get<double>();
    if (c["fix"].value("unreliable", false)) acc = std::numeric_limits<double>::infinity();
    EXPECT_EQ(fix->acc, acc) << name;
  }
}

// A name that is present decides even when its value cannot be used: "north" as `latitude` is not
// replaced by `lat` 47.5, nor a null `longitude` by `lon` 1. Minutes and seconds count by size
// alone, so degree 1, minute -30 and second -36 give 1 + 0.5 + 0.01 = 1.51. Latitude 0 is accepted
// with longitude 12.5, but 0 with 0 is no fix.
TEST(RouterPosition, AnswerShapesAndCoordinateForms) {
  constexpr double unbounded = std::numeric_limits<double>::infinity();
  struct Case {
    const char* answer;
    std::optional<NmeaFix> want;
  } cases[] = {
      {R"({"fix":{"latitude":47.5,"longitude":-122.3,"accuracy":4}})", NmeaFix{47.5, -122.3, 4.0, {}, {}, {}}},
      {R"({"success":true,"data":{"fix":{"lat":"47.5","lng":-122.3}}})", NmeaFix{47.5, -122.3, {}, {}, {}, {}}},
      {R"({"data":{"lat":" 47.5 ","lon":"-122.3","accuracy":"2.5"}})", NmeaFix{47.5, -122.3, 2.5, {}, {}, {}}},
      {R"({"latitude":10,"longitude":20,"accuracy":-1})", NmeaFix{10, 20, {}, {}, {}, {}}},
      {R"({"latitude":0,"longitude":12.5})", NmeaFix{0, 12.5, {}, {}, {}, {}}},
      {R"({"latitude":90,"longitude":-180,"accuracy":0})", NmeaFix{90, -180, 0.0, {}, {}, {}}},
      {R"({"data":{"fix":{"latitude":{"degree":-47,"minute":30,"second":0},"longitude":{"degree":122,"minute":18}}}})",
       NmeaFix{-47.5, 122.3, {}, {}, {}, {}}},
      {R"({"fix":{"latitude":{"degree":"-0","minute":30},"longitude":{"degree":1,"minute":-30,"second":-36}}})",
       NmeaFix{-0.5, 1.51, {}, {}, {}, {}}},
      // A degree written as the integer -0 keeps its sign: the position lies south and west.
      {R"({"fix":{"latitude":{"degree":-0,"minute":30},"longitude":{"degree":-0,"minute":15}}})",
       NmeaFix{-0.5, -0.25, {}, {}, {}, {}}},
      {R"({"fix":{"latitude":{"degree":0,"minute":30},"longitude":{"degree":-0.0,"minute":15}}})",
       NmeaFix{0.5, -0.25, {}, {}, {}, {}}},
      // An accuracy that is not finite is unbounded, which the watch never trusts: dropped, it
      // would read as a precise fix.
      {R"({"latitude":10,"longitude":20,"accuracy":"inf"})", NmeaFix{10, 20, unbounded, {}, {}, {}}},
      {R"({"latitude":10,"longitude":20,"accuracy":"1e400"})", NmeaFix{10, 20, unbounded, {}, {}, {}}},
      {R"({"latitude":10,"longitude":20,"accuracy":"NaN"})", NmeaFix{10, 20, unbounded, {}, {}, {}}},
      {R"({"latitude":10,"longitude":20,"accuracy":"-inf"})", NmeaFix{10, 20, unbounded, {}, {}, {}}},
      {R"({"latitude":{"degree":10,"minute":"x","second":null},"longitude":{"degree":20},"lat":1})",
       NmeaFix{10, 20, {}, {}, {}, {}}},
      // no fix
      {R"({"fix":{"latitude":{"degree":-47,"minute":30},"longitude":-122.3}})", {}},
      {R"({"fix":{"latitude":{"minute":30},"longitude":{"degree":1}}})", {}},
      {R"({"latitude":"north","lat":47.5,"longitude":1})", {}},
      {R"({"lat":47.5,"longitude":null,"lon":1})", {}},
      {R"({"latitude":0,"longitude":0})", {}},
      {R"({"latitude":91,"longitude":0})", {}},
      {R"({"latitude":10,"longitude":180.5})", {}},
      {R"({"latitude":"NaN","longitude":10})", {}},
      {R"({"latitude":"inf","longitude":10})", {}},
      {R"({"latitude":10})", {}},
      {R"({"fix":[47.5,-122.3]})", {}},
      {R"({"data":"no gps"})", {}},
      {R"([47.5,-122.3])", {}},
      {R"("47.5,-122.3")", {}},
      {R"(null)", {}},
  };
  for (const auto& c : cases) {
    // Read as the position poll reads a router's answer.
    std::string fault;
    // An integer zero has no sign in C++, so the rows with degree -0 pass only if this parse keeps
    // the sign in another form.
    const auto answer = parse_router_answer(c.answer, &fault);
    ASSERT_FALSE(answer.is_discarded()) << c.answer << ": " << fault;
    const auto got = read_location_json(answer);
    // A failed ASSERT leaves the whole test, so the rows after it are not run; the EXPECT checks
    // below let the loop go on.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.answer;
    if (!got) continue;
    EXPECT_NEAR(got->lat, c.want->lat, 1e-9) << c.answer;
    EXPECT_NEAR(got->lon, c.want->lon, 1e-9) << c.answer;
    // Comparing the optionals themselves tells a missing accuracy from 0, and lets infinity match
    // infinity.
    EXPECT_EQ(got->acc, c.want->acc) << c.answer;
    // The tolerance check above takes -0.0 and 0.0 as equal; the sign bit tells them apart, as for
    // the row with latitude 0.
    EXPECT_EQ(std::signbit(got->lat), std::signbit(c.want->lat)) << c.answer;
    EXPECT_EQ(std::signbit(got->lon), std::signbit(c.want->lon)) << c.answer;
    // Speed, HDOP and satellites must stay unset, as the reader fills in only the position and its
    // accuracy.
    EXPECT_FALSE(got->sogKn || got->hdop || got->sats) << c.answer;
  }
}

// 30 minutes are 0.5 degrees and 36 seconds 0.01. Both sides add the same terms in the same order,
// so the exact comparison holds.
TEST(RouterPosition, DegreesMinutesSeconds) {
  EXPECT_EQ(dms_to_degrees(json::parse(R"({"degree":-47,"minute":30,"second":36})")), -(47 + 0.5 + 0.01));
  EXPECT_EQ(dms_to_degrees(json::parse(R"({"degree":"12.5"})")), 12.5);
  // -0.0 == 0.0 is true, so only the sign bit can show that the sign was kept.
  EXPECT_TRUE(std::signbit(*dms_to_degrees(json::parse(R"({"degree":-0.0,"minute":0})"))));
  // A degree that is no number gives nothing even beside a good minute, and neither does a bare
  // number in place of the object.
  EXPECT_FALSE(dms_to_degrees(json::parse(R"({"degree":"south","minute":30})")).has_value());
  EXPECT_FALSE(dms_to_degrees(json(12.5)).has_value());
}

}  // namespace
}  // namespace hub
