#pragma once

// Reading positions out of NMEA 0183 text: the RMC and GGA sentences of any talker become fixes,
// one per receiver cycle (the sentences of one UTC time). Pure functions and a small reader that
// keeps only the cycle in hand; text that cannot be used is skipped without a trace.
//
// The front end reads the same sentences in app/web/positions/nmea.ts; both are tested from
// common/testdata/nmea_positions.json.
//
// Kept free of <expected>, fmt and Asio: the fuzzers build these sources with clang.

#include <cstdint>
#include <optional>
#include <string_view>

#include "hub/position/nmea_fix.hpp"

namespace hub {

// Reads sentences one line at a time and makes one fix of each receiver cycle: the cycle's RMC
// position and speed with its GGA's HDOP and satellites (and no accuracy), or, without an RMC, its
// GGA. A cycle is the run of RMC and GGA sentences that carry the same UTC time (an empty time
// belongs to the cycle in hand). A fix is finished once its cycle has both an RMC and a GGA, or
// once the next cycle begins; the first cycle a reader sees may have begun before it, so that one
// is finished only by holding both kinds. A receiver that writes its sentences one by one, as a
// serial line paces them, therefore gives the same fixes as one that writes a cycle at once.
//
// Not a fix: an RMC whose status is not "A" or whose mode says estimated (dead reckoning),
// manual input, simulated or not valid; a GGA whose quality is 0, estimated (6), manual input (7)
// or simulated (8). A hemisphere is one letter, N or S after a latitude and E or W after a
// longitude, in either case; any other makes the coordinate missing. A line written "$$" is read
// as written with one "$".
class NmeaCycleReader {
 public:
  // Reads one line (any text; what is no usable sentence is skipped). Gives the fix this line
  // finished, if any: that of the cycle in hand when the line completed it, or that of the cycle
  // the line ended by starting the next.
  std::optional<NmeaFix> add_line(std::string_view line);

  // The fix of the newest cycle that has one, finished or not (what a read that ends takes).
  std::optional<NmeaFix> latest() const;

  // That newest fix when it has not been handed out yet, by add_line or an earlier take (what a
  // read of a feed held open takes when its time ends).
  std::optional<NmeaFix> take_unhanded();

  struct Rmc {
    double lat, lon;
    std::optional<double> sog_kn;
  };
  struct Cycle {
    std::optional<double> time;  // hhmmss.ss as a number; none until a sentence gives one
    bool seen_from_start = false;
    bool given = false;  // add_line has handed out its fix
    std::optional<Rmc> rmc;
    std::optional<NmeaFix> gga;
  };

 private:
  Cycle cycle_;
  std::optional<NmeaFix> previous_;  // the fix of the last cycle before this one that had one
  bool previous_given_ = false;      // handed out
};

// The fix the text gives: every line through one NmeaCycleReader, then its latest fix. None when
// the text holds no usable RMC or GGA.
std::optional<NmeaFix> parse_nmea_sentences(std::string_view text);

// The checksum test of one trimmed line starting "$" (or "$$", read as one "$"): no "*" passes
// (the checksum is optional); else the two characters after the last "*" must be the hexadecimal
// exclusive-or of the bytes between "$" and "*". Characters after those two are ignored.
bool nmea_checksum_ok(std::string_view line);

// The line with a doubled leading "$" read as one: some receivers' firmware writes "$$".
std::string_view undouble_nmea_start(std::string_view line);

// The position test every position reader applies: both numbers, |lat| at most 90, |lon| at
// most 180, and not both exactly 0 (what receivers without a fix send).
bool is_usable_position(double lat, double lon);

// The exclusive-or of all bytes of a sentence body.
std::uint8_t nmea_xor(std::string_view body);

// The two checksum characters as a number 0 to 255.
std::optional<std::uint8_t> read_nmea_checksum(std::string_view two_chars);

}  // namespace hub
