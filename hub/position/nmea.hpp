#pragma once

// Reading positions out of NMEA 0183 text: the RMC and GGA sentences of any talker become at
// most one fix. Pure functions; text that cannot be used is skipped without a trace.
//
// Kept free of <expected>, fmt and Asio: the fuzzers build these sources with clang.

#include <cstdint>
#include <optional>
#include <string_view>

#include "hub/position/nmea_fix.hpp"

namespace hub {

// The fix that the RMC and GGA sentences of the text give together: the last valid RMC's
// position and speed with the last valid GGA's HDOP and satellites (and no accuracy), or, without
// an RMC, the last valid GGA. None when the text holds neither.
std::optional<NmeaFix> parse_nmea_sentences(std::string_view text);

// The checksum test of one trimmed line starting "$": no "*" passes (the checksum is optional);
// else the two characters after the last "*" must be the hexadecimal exclusive-or of the bytes
// between "$" and "*". Characters after those two are ignored.
bool nmea_checksum_ok(std::string_view line);

// The position test every position reader applies: both numbers, |lat| at most 90, |lon| at
// most 180, and not both exactly 0 (what receivers without a fix send).
bool is_usable_position(double lat, double lon);

// The exclusive-or of all bytes of a sentence body.
std::uint8_t nmea_xor(std::string_view body);

// The two checksum characters as a number 0 to 255.
std::optional<std::uint8_t> read_nmea_checksum(std::string_view two_chars);

}  // namespace hub
