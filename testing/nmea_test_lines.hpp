#pragma once

// Test support: NMEA lines written the way a receiver writes them.

#include <cstdio>
#include <string>
#include <string_view>

namespace hub::testing_lines {

// first + body + "*" + the two-digit upper-case hexadecimal exclusive-or of the body.
inline std::string nmea_line(std::string_view body, char first = '$') {
  unsigned sum = 0;
  for (const char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[4];
  std::snprintf(tail, sizeof tail, "*%02X", sum);
  return std::string(1, first) + std::string(body) + tail;
}

}  // namespace hub::testing_lines
