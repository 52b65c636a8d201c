// Sentences recorded from real receivers, as Debian's golang-github-adrianmo-go-nmea-dev installs
// them in its Go test files. They are read out of the installed package at test time.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "hub/position/nmea.hpp"
#include "hub/position/nmea_samples.hpp"

namespace hub {
namespace {

namespace fs = std::filesystem;

const fs::path package_dir = "/usr/share/gocode/src/github.com/adrianmo/go-nmea";

// Takes both cases; -1 marks a character that is no hex digit, which checksum_matches must test
// for before it combines the two values.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Shares no code with the hub's own checksum functions, so the tests compare two separate
// computations. The line must end exactly two characters after its last "*"; for "*70" those give
// 7 * 16 + 0 = 112, which has to equal the XOR of everything between the start character and the
// "*".
bool checksum_matches(const std::string& line) {
  const auto star = line.rfind('*');
  if (star == std::string::npos || line.size() != star + 3) return false;
  const int hi = hex_value(line[star + 1]), lo = hex_value(line[star + 2]);
  if (hi < 0 || lo < 0) return false;
  unsigned sum = 0;
  for (std::size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(line[i]);
  return sum == static_cast<unsigned>(hi * 16 + lo);
}

// Every "$…*hh" or "!…*hh" inside a Go string literal whose checksum is right.
std::set<std::string> checksummed_sentences() {
  // A set, so a sentence quoted in several Go files is tested once, and the order does not depend
  // on how the folder is walked.
  std::set<std::string> found;
  // The directory iterator would throw on a missing folder; the empty set leaves the report to
  // SetUp.
  if (!fs::is_directory(package_dir)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(package_dir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".go") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    // The search resumes one character after the last start, not after the candidate, so a "$" or
    // "!" inside a rejected stretch still gets its own try.
    for (std::size_t pos = text.find_first_of("$!"); pos != std::string::npos;
         pos = text.find_first_of("$!", pos + 1)) {
      // The Go source is read as raw text, so a sentence ends at the closing quote or backtick, at
      // the backslash of an escape such as \r, or at the end of the source line.
      const auto end = text.find_first_of("\"`\\\n", pos);
      std::string candidate = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      const auto star = candidate.rfind('*');
      if (star == std::string::npos || candidate.size() < star + 3) continue;
      // Drops whatever follows the two checksum characters within the literal, since
      // checksum_matches accepts nothing after them.
      candidate.resize(star + 3);
      if (checksum_matches(candidate)) found.insert(candidate);
    }
  }
  return found;
}

// The text between the start character and the first comma or "*". In "$GPRMC,220516" the comma is
// at 6, so 5 characters are taken: "GPRMC".
std::string address_of(const std::string& line) {
  return line.substr(1, line.find_first_of(",*") - 1);
}

// The last three characters, whatever the talker: "GPRMC" and "GNRMC" both give "RMC". A shorter
// address gives an empty string, which matches no kind.
std::string kind_of(const std::string& line) {
  const std::string address = address_of(line);
  return address.size() >= 3 ? address.substr(address.size() - 3) : "";
}

// Field 0 is the address. An empty field between commas is kept, but getline yields none after a
// final comma, so the list can be shorter than the sentence's layout and indexes need a check.
std::vector<std::string> field_list(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream body(line.substr(1, line.rfind('*') - 1));
  for (std::string field; std::getline(body, field, ',');) fields.push_back(field);
  return fields;
}

// Digits with at most one point; empty text, signs, exponents and letters are refused.
bool plain_decimal(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(c) || c == '.'; }) &&
         std::count(text.begin(), text.end(), '.') <= 1;
}

// SetUp runs before each test, so every test collects the sentences afresh and none sees another's
// changes.
class RealSentences : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(package_dir))
        << package_dir << " is missing: install golang-github-adrianmo-go-nmea-dev (scripts/setup does)";
    sentences_ = checksummed_sentences();
    for (const auto& s : sentences_) {
      if (s.front() == '$' && (kind_of(s) == "RMC" || kind_of(s) == "GGA")) positions_.push_back(s);
    }
    // Lower bounds, because the tests loop over these lists: a collector that found nothing would
    // otherwise let the loops pass without checking a line.
    ASSERT_GE(sentences_.size(), 100u);
    ASSERT_GE(positions_.size(), 10u);
  }
  // Ties a sentence copied into this test to the installed package, so a changed package shows up
  // as such and not as a parser failure.
  void expect_listed(const std::string& line) const {
    EXPECT_TRUE(sentences_.count(line)) << line << " is no longer in the package";
  }

  std::set<std::string> sentences_;
  std::vector<std::string> positions_;
};

// Works out from the raw fields whether a sentence should give a fix, then requires the parser to
// agree both ways: a fix where one is due and none elsewhere.
TEST_F(RealSentences, EveryPositionSentenceReads) {
  int fixes = 0;
  for (const auto& line : positions_) {
    EXPECT_TRUE(nmea_checksum_ok(line)) << line;
    const auto fields = field_list(line);
    const bool rmc = kind_of(line) == "RMC";
    // A receiver's measured fix: status A and no mode of an unmeasured position (estimated, manual,
    // simulated, not valid), or a GGA fix quality above 0 that is none of those, with decimal
    // coordinates.
    const auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    // The length test has to come first: find returns 0 for an empty string, so an RMC without a
    // mode field would otherwise count as unmeasured.
    const bool measured_mode = field(12).size() != 1 || std::string("EMSN").find(field(12)) == std::string::npos;
    const bool measured_quality = field(6) != "0" && field(6) != "6" && field(6) != "7" && field(6) != "8";
    const bool valid =
        fields.size() > 6 && (rmc ? fields[2] == "A" && measured_mode : plain_decimal(fields[6]) && measured_quality);
    // Latitude and longitude sit at fields 3 and 5 of an RMC, 2 and 4 of a GGA, each followed by
    // its hemisphere letter; the size check covers the last letter too.
    const std::size_t first = rmc ? 3 : 2;
    const bool decimal = fields.size() > first + 3 && plain_decimal(fields[first]) && plain_decimal(fields[first + 2]);
    const auto fix = parse_nmea_sentences(line);
    EXPECT_EQ(fix.has_value(), valid && decimal) << line;
    if (!fix) continue;
    ++fixes;
    EXPECT_LE(std::abs(fix->lat), 90.0) << line;
    EXPECT_LE(std::abs(fix->lon), 180.0) << line;
    // The kinds fill different members: a GGA brings hdop and the accuracy derived from it, an RMC
    // the speed.
    EXPECT_EQ(fix->acc.has_value(), !rmc) << line;
    EXPECT_EQ(fix->hdop.has_value(), !rmc) << line;
    EXPECT_EQ(fix->sogKn.has_value(), rmc) << line;
  }
  EXPECT_GE(fixes, 8);
}

// Coordinates are degrees and minutes run together: 5133.82 is 51 + 33.82 / 60 = 51.563667, and
// 00042.24 W is -(42.24 / 60) = -0.704. Accuracy is five times hdop, so 2.42 gives 12.1 metres.
// The last two are refused, one for status D, the other for a longitude of "A".
TEST_F(RealSentences, HandPickedSentencesByValue) {
  struct Case {
    std::string line;
    std::optional<NmeaFix> want;
  } cases[] = {
      {"$GPRMC,220516,A,5133.82,N,00042.24,W,173.8,231.8,130694,004.2,W*70",
       NmeaFix{51.563667, -0.704, {}, 173.8, {}, {}}},
      {"$GNRMC,142754.0,A,4302.539570,N,07920.379823,W,0.0,,070617,0.0,E,A*21",
       NmeaFix{43.042326, -79.339664, {}, 0.0, {}, {}}},
      {"$GNGGA,203415.000,6325.6138,N,01021.4290,E,1,8,2.42,72.5,M,41.5,M,,*7C",
       NmeaFix{63.426897, 10.357150, 2.42 * 5, {}, 2.42, 8}},
      {"$GPGGA,034225.077,3356.4650,S,15124.5567,E,1,03,9.7,-25.0,M,21.0,M,,0000*51",
       NmeaFix{-33.941083, 151.409278, 9.7 * 5, {}, 9.7, 3}},
      {"$GPRMC,220516,D,5133.82,N,00042.24,W,173.8,231.8,130694,004.2,W*75", {}},
      {"$GPGGA,034225.077,3356.4650,S,A,E,1,03,9.7,-25.0,M,21.0,M,,0000*0C", {}},
  };
  for (const auto& c : cases) {
    expect_listed(c.line);
    const auto got = parse_nmea_sentences(c.line);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.line;
    if (!got) continue;
    EXPECT_NEAR(got->lat, c.want->lat, 1e-6) << c.line;
    EXPECT_NEAR(got->lon, c.want->lon, 1e-6) << c.line;
    EXPECT_EQ(got->sogKn, c.want->sogKn) << c.line;
    EXPECT_EQ(got->hdop, c.want->hdop) << c.line;
    EXPECT_EQ(got->sats, c.want->sats) << c.line;
    ASSERT_EQ(got->acc.has_value(), c.want->acc.has_value()) << c.line;
    if (got->acc) {
      EXPECT_NEAR(*got->acc, *c.want->acc, 1e-9) << c.line;
    }
  }
  // A GGA and an RMC of two receivers' times are two cycles: the newer, the RMC, alone.
  const auto both = parse_nmea_sentences(cases[2].line + "\r\n" + cases[0].line + "\r\n");
  ASSERT_TRUE(both.has_value());
  EXPECT_NEAR(both->lat, 51.563667, 1e-6);
  EXPECT_EQ(both->sogKn, 173.8);
  // Nothing of the GGA is carried over, not even the members that an RMC leaves empty.
  EXPECT_FALSE(both->hdop.has_value());
  EXPECT_FALSE(both->sats.has_value());
  EXPECT_FALSE(both->acc.has_value());
}

// Builds the expected address by rules written out again here, then feeds all sentences, refused
// ones included, through the analysis as one text.
TEST_F(RealSentences, DiscoveryAcceptsEveryWellFormedAddress) {
  std::string feed;
  for (const auto& line : sentences_) {
    const std::string address = address_of(line);
    const bool capitals =
        std::all_of(address.begin(), address.end(), [](char c) { return std::isupper(c) || std::isdigit(c); });
    std::optional<NmeaAddress> want;
    // "P" is tested before the five-character form; otherwise "PGRME" would be read as talker "PG"
    // with sentence "RME".
    if (capitals && !address.empty() && address.front() == 'P' && address.size() >= 3 && address.size() <= 9) {
      want = NmeaAddress{"P", address.substr(1)};
    } else if (capitals && address.size() == 5 && std::isupper(address[0]) && std::isupper(address[1])) {
      want = NmeaAddress{address.substr(0, 2), address.substr(2)};
    }
    if (line.find(',') == std::string::npos) want.reset();
    EXPECT_EQ(classify_nmea_line(line), want) << line;
    feed += line + "\r\n";
  }
  // The checksum is right, so the address alone refuses this line: seven characters without a
  // leading "P".
  EXPECT_FALSE(classify_nmea_line("$INVALID,123,123,*7D").has_value());
  const auto source = analyze_nmea_sample("udp", "10.77.0.2", 10110, feed);
  ASSERT_TRUE(source.has_value());
  EXPECT_TRUE(source->fix.has_value());
  EXPECT_EQ(kind_of(source->sample) == "RMC" || kind_of(source->sample) == "GGA", true) << source->sample;
  // binary_search works only on a sorted list, which analyze_nmea_sample leaves in talkers.
  for (const std::string talker : {"GP", "GN", "P", "AI"}) {
    EXPECT_TRUE(std::binary_search(source->talkers.begin(), source->talkers.end(), talker)) << talker;
  }
  EXPECT_TRUE(std::is_sorted(source->sentences.begin(), source->sentences.end()));
}

}  // namespace
}  // namespace hub
