#pragma once

// The params of a "gps.measurement" report: one position sample for the cloud.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hub/cloud/report_item.hpp"
#include "hub/position/nmea_fix.hpp"

namespace hub {

// Report params: ordered name and value texts.
using ReportParams = std::vector<std::pair<std::string, std::string>>;

// lat and lon with six digits after the point; acc, sog, sats and hdop when the fix has them
// (one digit, sats in decimal); then anchorsig, the watch settings' signature (0 when none).
ReportParams fix_measurement_params(const NmeaFix& fix, std::uint64_t anchor_sig);

// A "gps.measurement" item of the device with those params.
ReportItem gps_measurement_item(std::string_view device, const NmeaFix& fix, std::uint64_t anchor_sig);

}  // namespace hub
