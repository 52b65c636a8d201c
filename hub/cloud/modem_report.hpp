#pragma once

// What the cloud learns of a managed router: its "modem.measurement" item, and the uplink that
// item last reported, by which the router poll and the check-in tell whether it changed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hub/cloud/report_item.hpp"

namespace hub {

// A router's uplink as last reported; each member absent when the params had no pair of its name.
struct UplinkState {
  std::optional<std::string> up;
  std::optional<std::string> wan;
  std::optional<std::string> upSrc;
  bool operator==(const UplinkState&) const = default;
};

// For each of "up", "wan" and "upSrc" the value of its last pair.
UplinkState uplink_from_params(const ReportParams& params);

// Device = the router id, event "modem.measurement", the params without the per-WAN counters
// ("wanKb_…"), then `wanKb_cellular` when `cellular_kb` is not 0 (a repeated name keeps its last
// value).
ReportItem modem_measurement_item(std::string_view router_id, const ReportParams& params, std::uint64_t cellular_kb);

}  // namespace hub
