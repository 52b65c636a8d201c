/*
 * Tests discovery's reading of NMEA text from single lines up to the finished JSON. Valid lines
 * come from nmea_line, which supplies the start character and checksum, and the refused ones are
 * mostly made by damaging those. The later tests build on the earlier steps: whole feeds are
 * summed up, hand-made sources are ranked, and a result is compared with its exact text.
 */
#include "hub/position/nmea_samples.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "testing/nmea_test_lines.hpp"

namespace hub {
namespace nmea_samples_test {
namespace {

using testing_lines::nmea_line;

// The position is -(37 + 51.65 / 60) = -37.860833 and 145 + 7.36 / 60 = 145.122667, far from the
// GGA's below, so a test can tell which line a fix came from.
const std::string rmc = nmea_line("GPRMC,081836,A,3751.65,S,14507.36,E,000.0,360.0,130998,011.3,E");
const std::string gga = nmea_line("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
const std::string gsv = nmea_line("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00");

// Limits are tested from both sides: "PAB" and "PABCDEFGH" are the shortest and longest
// proprietary addresses, with "P1" and "PABCDEFGHI" just outside. Refused addresses still carry a
// correct checksum, so only the address rule can turn them down.
TEST(NmeaSamples, LineAcceptanceAndAddressForms) {
  struct Case {
    std::string line;
    std::optional<NmeaAddress> want;
  } cases[] = {
      {rmc, NmeaAddress{"GP", "RMC"}},
      {rmc + " \r", NmeaAddress{"GP", "RMC"}},
      {"\t " + rmc, NmeaAddress{"GP", "RMC"}},
      {nmea_line("GNGGA,1"), NmeaAddress{"GN", "GGA"}},
      {nmea_line("AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0", '!'), NmeaAddress{"AI", "VDM"}},
      {nmea_line("PGRME,15.0,M,45.0,M,25.0,M"), NmeaAddress{"P", "GRME"}},
      {nmea_line("PSRF103,00,01,00,01"), NmeaAddress{"P", "SRF103"}},
      {nmea_line("PAB,1"), NmeaAddress{"P", "AB"}},
      {nmea_line("PABCDEFGH,1"), NmeaAddress{"P", "ABCDEFGH"}},
      {nmea_line("GP1MC,1"), NmeaAddress{"GP", "1MC"}},
      {nmea_line("GPRMC,"), NmeaAddress{"GP", "RMC"}},
      // refused
      {rmc.substr(0, rmc.size() - 3), {}},  // no checksum
      {rmc + "x", {}},                      // anything after the two characters
      {rmc.substr(0, rmc.size() - 1), {}},  // one character only
      {rmc.substr(0, rmc.size() - 2) + (rmc.substr(rmc.size() - 2) == "00" ? "01" : "00"), {}},
      {nmea_line("GPRMC,1", '#'), {}},
      {"x" + rmc, {}},
      {nmea_line("GPRMC"), {}},  // no comma
      {nmea_line(",1"), {}},     // empty address
      {nmea_line("P1,1"), {}},
      {nmea_line("PABCDEFGHI,1"), {}},
      {nmea_line("gprmc,1"), {}},
      {nmea_line("GP RMC,1"), {}},
      {nmea_line("12ABC,1"), {}},
      {nmea_line("G1RMC,1"), {}},
      {nmea_line("GPRM,1"), {}},
      {nmea_line("GPRMCX,1"), {}},
      {nmea_line("GP\xC3\x89MC,1"), {}},
      {"", {}},
      {" \r\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_nmea_line(c.line), c.want) << c.line;
  // Lower-case checksum digits and "+" with one digit are numbers to the integer reader.
  EXPECT_TRUE(classify_nmea_line("$GPTXT,AAA,*0e").has_value());
  // The XOR of "GPTXT,AAA," is 0x0E: the commas, the two T's and two of the A's cancel, leaving G,
  // P, X and A. "+E" reads as the same 14.
  EXPECT_TRUE(classify_nmea_line("$GPTXT,AAA,*+E").has_value());
}

// The feed mixes in a garbage line, a repeated GSV and an RMC cut off after 20 characters, as when
// a read ends in mid-line. None of them may add a talker, a kind or a duplicate.
TEST(NmeaSamples, SampleSumsTalkersSentencesPositionAndSampleLine) {
  const std::string text = "garbage\r\n" + gsv + "\r\n" + nmea_line("GNGSA,A,3") + "\r\n" + gga + "\r\n" + rmc +
                           "\r\n" + gsv + "\r\n" + rmc.substr(0, 20);
  const auto source = analyze_nmea_sample("tcp", "192.168.1.20", 10110, text);
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(source->protocol, "tcp");
  EXPECT_EQ(source->host, "192.168.1.20");
  EXPECT_EQ(source->port, 10110);
  EXPECT_EQ(source->talkers, (std::vector<std::string>{"GN", "GP"}));
  EXPECT_EQ(source->sentences, (std::vector<std::string>{"GGA", "GSA", "GSV", "RMC"}));
  EXPECT_EQ(source->sample, gga);  // the first position line, not the first line
  ASSERT_TRUE(source->fix.has_value());
  EXPECT_NEAR(source->fix->lat, -37.860833, 1e-6);  // the RMC's position wins over the GGA's
  EXPECT_NEAR(source->fix->lon, 145.122667, 1e-6);
}

// Covers feeds where the sample and the fix part ways: no position line at all, one without a
// checksum, and one that reports no valid position.
TEST(NmeaSamples, SampleWithoutPositionLinesOrWithoutAcceptedLines) {
  const std::string pgrme = nmea_line("PGRME,15.0,M,45.0,M,25.0,M");
  const std::string ais = nmea_line("AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0", '!');
  // With no RMC or GGA the sample falls back to the first accepted line, here the proprietary one.
  // The host is IPv6 text and is kept as given.
  const auto source = udp_source_record("fe80::1", 2000, pgrme + "\n" + ais + "\n" + gsv);
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(source->protocol, "udp");
  EXPECT_EQ(source->talkers, (std::vector<std::string>{"AI", "GP", "P"}));
  EXPECT_EQ(source->sentences, (std::vector<std::string>{"GRME", "GSV", "VDM"}));
  EXPECT_FALSE(source->fix.has_value());
  EXPECT_EQ(source->sample, pgrme);

  // An unchecksummed RMC is good enough for the position reader, but not for discovery.
  const std::string unchecked = rmc.substr(0, rmc.size() - 3);
  // Nothing here is accepted: one RMC has lost its checksum, the other has an "x" behind it, and
  // the rest is blank. The answer is then no source at all, not an empty one.
  EXPECT_FALSE(analyze_nmea_sample("tcp", "10.0.0.5", 2000, unchecked + "\r\n" + rmc + "x\r\n\r\n").has_value());
  EXPECT_FALSE(analyze_nmea_sample("tcp", "10.0.0.5", 2000, "").has_value());
  // The GSV makes this a source, but the bare RMC never reaches the position reader, so it gives
  // neither fix nor sample.
  const auto position_only_unchecked = analyze_nmea_sample("tcp", "10.0.0.5", 2000, unchecked + "\n" + gsv);
  ASSERT_TRUE(position_only_unchecked.has_value());
  EXPECT_FALSE(position_only_unchecked->fix.has_value());
  EXPECT_EQ(position_only_unchecked->sample, gsv);

  // A checksummed RMC with status V is the sample line but gives no position.
  const std::string void_rmc = nmea_line("GPRMC,081836,V,,,,,,,130998,,");
  const auto no_fix = analyze_nmea_sample("udp", "10.0.0.5", 10110, gsv + "\n" + void_rmc);
  ASSERT_TRUE(no_fix.has_value());
  EXPECT_EQ(no_fix->sample, void_rmc);
  EXPECT_FALSE(no_fix->fix.has_value());
}

// Fills only the members that nmea_source_order compares. The coordinates are arbitrary, since the
// order asks only whether there is a position.
NmeaSource source_of(std::string protocol, std::string host, std::uint16_t port, bool fix) {
  NmeaSource s;
  s.protocol = std::move(protocol);
  s.host = std::move(host);
  s.port = port;
  if (fix) s.fix = NmeaPosition{1, 2};
  return s;
}

TEST(NmeaSamples, SourceOrder) {
  const std::vector<NmeaSource> ordered = {
      source_of("udp", "192.168.1.2", 10110, true), source_of("udp", "192.168.1.10", 2000, true),
      source_of("udp", "fe80::1", 10110, true),     source_of("tcp", "10.0.0.9", 10110, true),
      source_of("udp", "10.0.0.1", 2000, false),    source_of("udp", "10.0.0.1", 10110, false),
      source_of("udp", "::1", 1456, false),         source_of("udp", "fe80::2", 1456, false),
      source_of("tcp", "9.9.9.9", 39150, false),    source_of("tcp", "192.168.1.2", 2000, false),
      source_of("tcp", "192.168.1.2", 8375, false), source_of("tcp", "192.168.1.10", 2000, false),
      source_of("tcp", "a.example", 2000, false),
  };
  // Checks each source against itself and each pair in both directions, because std::sort needs a
  // comparison that is never true both ways or for equal elements.
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    EXPECT_FALSE(nmea_source_order(ordered[i], ordered[i])) << i;
    for (std::size_t j = i + 1; j < ordered.size(); ++j) {
      EXPECT_TRUE(nmea_source_order(ordered[i], ordered[j])) << i << " before " << j;
      EXPECT_FALSE(nmea_source_order(ordered[j], ordered[i])) << j << " not before " << i;
    }
  }
  // Reversed, so the sort has real work to do. No two entries rank equal, so only one sorted
  // result is possible even though std::sort is not stable.
  auto shuffled = ordered;
  std::reverse(shuffled.begin(), shuffled.end());
  std::sort(shuffled.begin(), shuffled.end(), nmea_source_order);
  EXPECT_EQ(shuffled, ordered);
}

// As the discovery reply writes it: compact, bad UTF-8 replaced.
std::string nmea_discovery_json(const NmeaDiscoveryResult& result) {
  // -1 asks for output on one line and false leaves non-ASCII characters unescaped. The replace
  // handler turns a bad byte into U+FFFD, where the default one would throw.
  return write_nmea_discovery_result(result).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Compares the whole text, so member order, spacing and number format are all fixed by this test.
// The byte 0xFF in the second sample comes back as EF BF BD, the UTF-8 form of U+FFFD, and the
// longitude 01131.000 as 11 + 31 / 60.
TEST(NmeaSamples, ResultJsonIsCompactInMemberOrder) {
  EXPECT_EQ(nmea_discovery_json({}), R"({"sources":[],"skipped":[]})");

  NmeaDiscoveryResult result;
  result.sources.push_back(*analyze_nmea_sample("udp", "192.168.1.7", 10110, gga + "\r\n"));
  NmeaSource silent = source_of("tcp", "192.168.1.9", 2000, false);
  silent.sample = "$P\xFF,1*00";  // a bad byte must not stop the answer
  result.sources.push_back(silent);
  result.skipped.push_back(SkippedPort{"udp", 2000, "another program on this computer holds this port"});
  // 4807.038 - 4800 is not exact in binary, so the latitude is written as the double it is.
  EXPECT_EQ(nmea_discovery_json(result),
            R"({"sources":[{"protocol":"udp","host":"192.168.1.7","port":10110,"talkers":["GP"],"sentences":["GGA"],)"
            R"("fix":{"lat":48.11729999999999,"lon":11.516666666666667},"sample":")" +
                gga +
                R"("},{"protocol":"tcp","host":"192.168.1.9","port":2000,"talkers":[],"sentences":[],"fix":null,)"
                R"("sample":"$P)"
                "\xEF\xBF\xBD"
                R"(,1*00"}],"skipped":[{"protocol":"udp","port":2000,)"
                R"("error":"another program on this computer holds this port"}]})");
}

}  // namespace
}  // namespace nmea_samples_test
}  // namespace hub
