/*
 * Turns a position fix into the ordered name and value texts of a report, and wraps them with the
 * device id as a report item.
 */
#include "hub/position/position_params.hpp"

#include "hub/core/numbers.hpp"

namespace hub {

ReportParams fix_measurement_params(const NmeaFix& fix, std::uint64_t anchor_sig) {
  ReportParams params;
  params.emplace_back("lat", format_fixed(fix.lat, 6));
  params.emplace_back("lon", format_fixed(fix.lon, 6));
  // An absent value is left out, so it cannot be mistaken for zero. A present one is written
  // whatever it is: an hdop of -1 gives "-1.0".
  if (fix.acc) params.emplace_back("acc", format_fixed(*fix.acc, 1));
  if (fix.sogKn) params.emplace_back("sog", format_fixed(*fix.sogKn, 1));
  if (fix.sats) params.emplace_back("sats", std::to_string(*fix.sats));
  if (fix.hdop) params.emplace_back("hdop", format_fixed(*fix.hdop, 1));
  params.emplace_back("anchorsig", std::to_string(anchor_sig));
  return params;
}

ReportItem gps_measurement_item(std::string_view device, const NmeaFix& fix, std::uint64_t anchor_sig) {
  const auto params = fix_measurement_params(fix, anchor_sig);
  return ReportItem{std::string(device), "gps.measurement", {params.begin(), params.end()}};
}

}  // namespace hub
