#pragma once

// What a device's reported accuracy says of its fix, read alike by every reader of one (the NMEA
// reader, the router and dish readers) and by the judgement of the fix.
// The twin of reportedAccuracy in app/web/vessel/location.ts.

#include <cmath>
#include <limits>
#include <optional>

namespace hub {

// Metres when the device gives a finite number of at least 0; none when it gives a negative one
// (devices write -1 for "not known"); unbounded (infinity) when the number is not finite: such a
// fix says nothing trustworthy of where the boat is, and the watch never counts it (dropped, the
// fix would count as a precise one and could end a drag on its own).
inline std::optional<double> reported_accuracy(std::optional<double> metres) {
  if (!metres) return std::nullopt;
  if (!std::isfinite(*metres)) return std::numeric_limits<double>::infinity();
  if (*metres < 0) return std::nullopt;
  return *metres;
}

// The fix's accuracy is unbounded: the reading above found it not finite.
inline bool accuracy_unbounded(const std::optional<double>& acc) {
  return acc && !std::isfinite(*acc);
}

}  // namespace hub
