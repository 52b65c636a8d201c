/*
 * Checks how NMEA text becomes a position fix: which sentences count, how their fields are read
 * and how a GGA and an RMC are combined. The tests build sentence bodies with one field varied,
 * let a helper add the "$" and the checksum, and compare the parsed fix with the expected one.
 * Rules with many variants are tables of cases that run through one loop. The shared cases come
 * from a JSON file and also feed NmeaCycleReader line by line, where a fix may come out after any
 * line.
 */
#include "hub/position/nmea.hpp"

#include "hub/core/numbers.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include <fstream>
#include <nlohmann/json.hpp>

#include "testing/build_paths.hpp"
#include "testing/nmea_test_lines.hpp"

namespace hub {
namespace {

std::string sentence(std::string_view body) {
  return testing_lines::nmea_line(body);
}

// The checksum is written out by hand, so it also serves as an independent check on the helper
// that computes the others.
constexpr std::string_view gga_line = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

// The body only, without "$" and checksum, so that a test can also add a wrong checksum or none.
// The time is fixed at 081836 and differs from the GGA's 123519.
std::string rmc_body(std::string_view status, std::string_view lat, std::string_view ns, std::string_view lon,
                     std::string_view ew, std::string_view speed) {
  return "GPRMC,081836," + std::string(status) + "," + std::string(lat) + "," + std::string(ns) + "," +
         std::string(lon) + "," + std::string(ew) + "," + std::string(speed) + ",360.0,130998,011.3,E";
}

// The hemispheres are fixed to N and E, so positions from here are not negative.
std::string gga_body(std::string_view lat, std::string_view lon, std::string_view quality, std::string_view sats,
                     std::string_view hdop) {
  return "GPGGA,123519," + std::string(lat) + ",N," + std::string(lon) + ",E," + std::string(quality) + "," +
         std::string(sats) + "," + std::string(hdop) + ",545.4,M,46.9,M,,";
}

// Latitude and longitude may differ by a millionth of a degree, about 0.1 m; the other fields must
// match exactly, and an empty one must be empty in both. A failed ASSERT leaves only this helper,
// so the calling test goes on with its next case.
void expect_fix(const std::optional<NmeaFix>& got, const NmeaFix& want, const std::string& text) {
  ASSERT_TRUE(got.has_value()) << text;
  EXPECT_NEAR(got->lat, want.lat, 1e-6) << text;
  EXPECT_NEAR(got->lon, want.lon, 1e-6) << text;
  EXPECT_EQ(got->acc, want.acc) << text;
  EXPECT_EQ(got->sogKn, want.sogKn) << text;
  EXPECT_EQ(got->hdop, want.hdop) << text;
  EXPECT_EQ(got->sats, want.sats) << text;
}

TEST(NmeaReader, SentenceHelperWritesTheReceiversChecksum) {
  // Dropping the "$" in front and "*47" at the end takes four characters, which leaves the body
  // the helper expects.
  EXPECT_EQ(sentence(gga_line.substr(1, gga_line.size() - 4)), gga_line);
}

TEST(NmeaReader, GgaGivesPositionHdopSatellitesAndAccuracy) {
  // 4807.038 is 48 degrees and 7.038 minutes, 48 + 7.038 / 60 = 48.1173. The accuracy is five
  // times the HDOP: 0.9 * 5 = 4.5.
  expect_fix(parse_nmea_sentences(gga_line), NmeaFix{48.1173, 11.516667, 4.5, {}, 0.9, 8}, std::string(gga_line));
}

TEST(NmeaReader, RmcAndGgaOfOneTimeTogetherInEitherOrder) {
  // The GGA's time: one receiver cycle.
  const std::string rmc = sentence("GPRMC,123519,A,3356.4650,S,15124.5567,E,12.5,360.0,130998,011.3,E");
  // The position and speed are the RMC's, the HDOP and satellites the GGA's. The accuracy stays
  // empty although an HDOP is known, since it belongs to a GGA position.
  const NmeaFix want{-33.94108333, 151.40927833, {}, 12.5, 0.9, 8};
  for (const std::string& text : {std::string(gga_line) + "\r\n" + rmc + "\r\n", rmc + "\n" + std::string(gga_line)}) {
    expect_fix(parse_nmea_sentences(text), want, text);
  }
}

TEST(NmeaReader, LastValidSentenceOfEachKindWins) {
  const std::string first = sentence(rmc_body("A", "4807.038", "N", "01131.000", "E", "1.0"));
  const std::string second = sentence(rmc_body("A", "5133.82", "N", "00042.24", "W", "2.0"));
  const std::string void_rmc = sentence(rmc_body("V", "1000.00", "N", "01000.00", "E", "3.0"));
  // The void RMC comes last but does not count, so the second one stands: 51 + 33.82 / 60 =
  // 51.563667, and 42.24 / 60 = 0.704 west is negative.
  expect_fix(parse_nmea_sentences(first + "\n" + second + "\n" + void_rmc), NmeaFix{51.563667, -0.704, {}, 2.0, {}, {}},
             "two RMCs");
  const std::string gga2 = sentence(gga_body("5133.82", "00042.24", "2", "11", "1.2"));
  // A lone "\r" is enough to part two lines.
  expect_fix(parse_nmea_sentences(std::string(gga_line) + "\r" + gga2),
             NmeaFix{51.563667, 0.704, 1.2 * 5.0, {}, 1.2, 11}, "two GGAs");
}

TEST(NmeaReader, CoordinateRules) {
  // Latitude up to 90 and longitude up to 180 degrees are accepted, the limits included. Zero is
  // refused only when both values are zero; a latitude of 0 with another longitude is a real
  // place. Blanks and a leading "+" are tolerated, hexadecimal and non-finite numbers are not.
  struct Case {
    std::string lat, ns, lon, ew;
    std::optional<double> want_lat, want_lon;  // none: no fix
  } cases[] = {
      {"4807.038", "N", "01131.000", "W", 48.1173, -11.516667},
      {"4807.038", "S", "01131.000", "E", -48.1173, 11.516667},
      {"4807.038", "s", "01131.000", "w", -48.1173, -11.516667},  // either case
      {"4807.038", "SS", "01131.000", "E", {}, {}},               // a hemisphere is one letter
      {"4807.038", "N", "01131.000", "x", {}, {}},
      {" 4807.038 ", "N", "+01131.000", "E", 48.1173, 11.516667},
      {"4860.000", "N", "01131.000", "E", {}, {}},  // 60 minutes
      {"9100.000", "N", "01131.000", "E", {}, {}},  // 91 degrees
      {"9000.000", "N", "18000.000", "W", 90.0, -180.0},
      {"0000.000", "N", "00000.000", "E", {}, {}},  // the null island of an unset receiver
      {"0000.000", "N", "01230.000", "E", 0.0, 12.5},
      {"4807.038", "", "01131.000", "E", {}, {}},  // no hemisphere
      {"", "N", "01131.000", "E", {}, {}},
      {"nan", "N", "01131.000", "E", {}, {}},
      {"inf", "N", "01131.000", "E", {}, {}},
      {"48O7.038", "N", "01131.000", "E", {}, {}},
      {"0x10", "N", "01131.000", "E", {}, {}},
      {"-4807.038", "N", "01131.000", "E", {}, {}},  // floor of a negative value leaves 92.962 minutes
      {"-0030.000", "N", "01131.000", "E", {}, {}},  // likewise: 70 minutes
  };
  for (const auto& c : cases) {
    const std::string text = sentence(rmc_body("A", c.lat, c.ns, c.lon, c.ew, ""));
    const auto got = parse_nmea_sentences(text);
    // Rows without a fix leave both wanted values empty, so looking at one of them is enough.
    if (!c.want_lat) {
      EXPECT_FALSE(got.has_value()) << text;
      continue;
    }
    expect_fix(got, NmeaFix{*c.want_lat, *c.want_lon, {}, {}, {}, {}}, text);
  }
}

TEST(NmeaReader, ChecksumRules) {
  const std::string body = rmc_body("A", "4807.038", "N", "01131.000", "E", "0.5");
  const std::string good = sentence(body);
  std::string wrong = good;
  // Swaps the last digit for one that surely differs, whatever the checksum happens to be.
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  std::string small = good;
  // Only the two checksum digits are lowered; the address in front has to stay in capitals.
  for (auto i = small.size() - 2; i < small.size(); ++i) small[i] = static_cast<char>(std::tolower(small[i]));
  struct Case {
    std::string line;
    bool ok;
  } cases[] = {
      {good, true},
      {small, true},
      {"$" + body, true},            // no checksum at all
      {good + "\r\nignored", true},  // the line ends at the break
      {good + "xyz", true},          // characters after the two are ignored
      {wrong, false},
      {"$" + body + "*", false},   // nothing after the "*"
      {"$" + body + "*4", false},  // one character only
      {"$" + body + "*G1", false},
      {"$" + body + "*\xC3\xA9", false},  // a cut inside a character
      {" " + good, true},                 // lines are trimmed
      {"x" + good, false},                // a sentence starts at its "$"
  };
  for (const auto& c : cases) {
    // nmea_checksum_ok takes a single line, so the row with a second line is cut at its break;
    // where there is no "\r" the whole text is used.
    const auto line = std::string_view(c.line).substr(0, c.line.find('\r'));
    // The rows with a blank or an "x" in front are for the parser alone, which trims lines and
    // looks for the "$" itself.
    if (line.front() == '$') {
      EXPECT_EQ(nmea_checksum_ok(line), c.ok) << c.line;
    }
    EXPECT_EQ(parse_nmea_sentences(c.line).has_value(), c.ok) << c.line;
  }
  EXPECT_TRUE(nmea_checksum_ok("$*00"));  // nothing between gives 0
  EXPECT_FALSE(nmea_checksum_ok(""));
  EXPECT_FALSE(nmea_checksum_ok("!AIVDM,1,1,,A,x,0*00"));
  // "+" and one digit is a number for the checksum reader, as for every integer field.
  EXPECT_EQ(sentence("GPTXT,AAA,"), "$GPTXT,AAA,*0E");
  // The right checksum is 0E. "+E" reads as the same 14 and passes, while "-E" is refused.
  EXPECT_TRUE(nmea_checksum_ok("$GPTXT,AAA,*+E"));
  EXPECT_FALSE(nmea_checksum_ok("$GPTXT,AAA,*-E"));
}

TEST(NmeaReader, RmcStatusAndSpeed) {
  // A negative or non-finite speed is left out and the position stays. The status has to be
  // exactly "A": even a blank before it costs the fix, while blanks around the speed do no harm.
  struct Case {
    std::string status, speed;
    bool fix;
    std::optional<double> sog;
  } cases[] = {
      {"A", "173.8", true, 173.8}, {"A", "", true, {}},     {"A", "-0.4", true, {}},   {"A", "-0", true, 0.0},
      {"A", "inf", true, {}},      {"A", "nan", true, {}},  {"A", " 2.5 ", true, 2.5}, {"V", "1.0", false, {}},
      {" A", "1.0", false, {}},    {"D", "1.0", false, {}}, {"", "1.0", false, {}},
  };
  for (const auto& c : cases) {
    const std::string text = sentence(rmc_body(c.status, "4807.038", "N", "01131.000", "E", c.speed));
    const auto got = parse_nmea_sentences(text);
    ASSERT_EQ(got.has_value(), c.fix) << text;
    if (!got) continue;
    EXPECT_EQ(got->sogKn, c.sog) << text;
    if (got->sogKn) {
      // 0.0 and -0.0 compare equal, so the check above cannot see that "-0" has lost its sign.
      EXPECT_FALSE(std::signbit(*got->sogKn)) << text;
    }
  }
  EXPECT_FALSE(parse_nmea_sentences(sentence("GPRMC,081836")).has_value());  // too short for a status
}

TEST(NmeaReader, GgaQualityHdopAndSatellites) {
  // The quality decides whether there is a fix: 0.5, 1, 2 and 4 give one; empty, nan, -1, 0, 6.0
  // and 8 do not. A bad satellite count or HDOP only empties its own field. 4294967296 is 2^32,
  // one more than 32 bits hold, and "8.0" is no whole number. An HDOP of -1 is kept but gives no
  // accuracy.
  struct Case {
    std::string quality, sats, hdop;
    bool fix;
    std::optional<double> acc, hdop_value;
    std::optional<std::uint32_t> sat_count;
  } cases[] = {
      {"1", "08", "0.9", true, 4.5, 0.9, 8},     {"4", "+08", "0.9", true, 4.5, 0.9, 8},
      {"2", "8.0", "", true, {}, {}, {}},        {"1", "-8", "-1", true, {}, -1.0, {}},
      {"1", "", "2", true, 10.0, 2.0, {}},       {"1", "4294967296", "2", true, 10.0, 2.0, {}},
      {"1", " 12 ", " 1.5", true, 7.5, 1.5, 12}, {"0.5", "05", "1", true, 5.0, 1.0, 5},
      {"0", "08", "0.9", false, {}, {}, {}},     {"", "08", "0.9", false, {}, {}, {}},
      {"nan", "08", "0.9", false, {}, {}, {}},   {"-1", "08", "0.9", false, {}, {}, {}},
      {"6.0", "08", "0.9", false, {}, {}, {}},   {"8", "08", "0.9", false, {}, {}, {}},
  };
  for (const auto& c : cases) {
    const std::string text = sentence(gga_body("4807.038", "01131.000", c.quality, c.sats, c.hdop));
    const auto got = parse_nmea_sentences(text);
    ASSERT_EQ(got.has_value(), c.fix) << text;
    if (got) expect_fix(got, NmeaFix{48.1173, 11.516667, c.acc, {}, c.hdop_value, c.sat_count}, text);
  }
}

TEST(NmeaReader, AnyTalkerAndLineLayout) {
  const std::string body = rmc_body("A", "4807.038", "N", "01131.000", "E", "1.0");
  const std::string tail = body.substr(5);  // after "GPRMC"
  // Only the last three characters of the address name the kind of sentence, so a talker of any
  // length passes, even none or one outside ASCII.
  for (const std::string_view address : {"GPRMC", "GNRMC", "RMC", "XXYYRMC", "\xC3\xA9RMC"}) {
    EXPECT_TRUE(parse_nmea_sentences(sentence(std::string(address) + tail)).has_value()) << address;
  }
  // The kind must match in full and in capitals, and a blank after it spoils it.
  for (const std::string_view address : {"GPRMB", "MC", "", "GPrmc", "GPRMC "}) {
    EXPECT_FALSE(parse_nmea_sentences(sentence(std::string(address) + tail)).has_value()) << address;
  }
  const std::string line = sentence(body);
  // The no-break space, "\xC2\xA0" in UTF-8, is trimmed like other blanks, and unrelated or broken
  // lines around a good one do not spoil it.
  for (const std::string& text : {line, "\n\n" + line + "\r\n\r\n", "  \t" + line + " \xC2\xA0",
                                  "!AIVDM,1,1,,B,x,0*00\r" + line + "\rgarbage\n", "$GPGSV,1,1,00*79\n" + line}) {
    EXPECT_TRUE(parse_nmea_sentences(text).has_value()) << text;
  }
  // The string with a NUL is given its length, because as a plain literal it would end after the
  // "$".
  for (const std::string& text :
       {std::string(), std::string("\r\n"), "GPRMC" + tail, "!" + body, std::string("$\0", 2)}) {
    EXPECT_FALSE(parse_nmea_sentences(text).has_value()) << text;
  }
}

// The cases the front end's reader is tested from too.
nlohmann::json shared_cases() {
  std::ifstream in(testing_support::source_path("common/testdata/nmea_positions.json"));
  // A missing or malformed file makes parse throw, so the test fails instead of passing without
  // cases.
  return nlohmann::json::parse(in);
}

// A JSON null stands for text that must give no fix.
std::optional<NmeaFix> fix_of(const nlohmann::json& want) {
  if (want.is_null()) return std::nullopt;
  NmeaFix fix;
  fix.lat = want.at("lat").get<double>();
  fix.lon = want.at("lon").get<double>();
  // A number, or the text "inf" for an infinite one.
  const auto number = [&](const char* name) -> std::optional<double> {
    // A key that is missing means an empty field. The look comes first because [] on a constant
    // JSON object must not be used with a missing key.
    if (!want.contains(name)) return std::nullopt;
    // JSON has no way to write infinity as a number, hence the text.
    if (want[name].is_string()) return parse_float(want[name].get<std::string>());
    return want[name].get<double>();
  };
  fix.acc = number("acc");
  fix.sogKn = number("sogKn");
  fix.hdop = number("hdop");
  if (want.contains("sats")) fix.sats = want["sats"].get<std::uint32_t>();
  return fix;
}

void expect_same(const std::optional<NmeaFix>& got, const std::optional<NmeaFix>& want, const std::string& what) {
  ASSERT_EQ(got.has_value(), want.has_value()) << what;
  if (want) expect_fix(got, *want, what);
}

TEST(NmeaSharedCases, TextsReadAsOne) {
  const auto cases = shared_cases();
  // A floor on the number of cases, so that a file that lost its entries cannot pass by looping
  // over nothing.
  ASSERT_GE(cases.at("texts").size(), 30u);
  for (const auto& c : cases["texts"]) {
    std::string text;
    for (const auto& line : c.at("lines")) text += line.get<std::string>() + "\r\n";
    expect_same(parse_nmea_sentences(text), fix_of(c.at("fix")), c.at("name").get<std::string>());
  }
}

TEST(NmeaSharedCases, FeedsReadLineByLine) {
  const auto cases = shared_cases();
  ASSERT_GE(cases.at("feeds").size(), 5u);
  for (const auto& c : cases["feeds"]) {
    const auto name = c.at("name").get<std::string>();
    // A new reader for each feed, so no half-read cycle carries over from the one before.
    NmeaCycleReader reader;
    std::vector<std::optional<NmeaFix>> finished;
    for (const auto& line : c.at("lines")) {
      // Most of the work is in when a fix comes out: a line that finishes none returns empty and
      // is not recorded, so both the number and the order of fixes are tested.
      if (auto fix = reader.add_line(line.get<std::string>())) finished.push_back(fix);
    }
    // Has to stop the test on a mismatch, since the loop below uses the same index for both lists.
    ASSERT_EQ(finished.size(), c.at("fixes").size()) << name;
    for (std::size_t i = 0; i < finished.size(); ++i) {
      expect_same(finished[i], fix_of(c["fixes"][i]), name + " #" + std::to_string(i));
    }
    // What the reader holds after the last line is compared on its own, as it need not have been
    // returned by add_line.
    expect_same(reader.latest(), fix_of(c.at("latest")), name + ", latest");
  }
}

TEST(NmeaReader, DoubledDollarPassesTheChecksum) {
  const std::string line = sentence(gga_line.substr(1, gga_line.size() - 4));
  // `line` already starts with "$", so this has two of them and the next check three.
  EXPECT_TRUE(nmea_checksum_ok("$" + line));
  EXPECT_FALSE(nmea_checksum_ok("$$" + line));  // three are not read as one
  EXPECT_EQ(undouble_nmea_start("$$GPGGA"), "$GPGGA");
  EXPECT_EQ(undouble_nmea_start("$GPGGA"), "$GPGGA");
}

}  // namespace
}  // namespace hub
