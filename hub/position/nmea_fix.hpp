#pragma once

#include <cstdint>
#include <optional>

namespace hub {

// One position fix, from an NMEA feed, a router or the dish.
struct NmeaFix {
  double lat = 0;             // degrees, south negative
  double lon = 0;             // degrees, west negative
  std::optional<double> acc;  // metres
  std::optional<double> sogKn;
  std::optional<double> hdop;
  std::optional<std::uint32_t> sats;

  friend bool operator==(const NmeaFix&, const NmeaFix&) = default;
};

}  // namespace hub
