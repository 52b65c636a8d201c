/*
 * Turns a router's reported pairs into its uplink and its measurement item; where a name repeats,
 * the later pair wins in both.
 */
#include "hub/cloud/modem_report.hpp"

#include "hub/cloud/report_batch.hpp"

namespace hub {

UplinkState uplink_from_params(const ReportParams& params) {
  UplinkState state;
  for (const auto& [name, value] : params) {
    if (name == "up") {
      state.up = value;
    } else if (name == "wan") {
      state.wan = value;
    } else if (name == "upSrc") {
      state.upSrc = value;
    }
  }
  return state;
}

ReportItem modem_measurement_item(std::string_view router_id, const ReportParams& params, std::uint64_t cellular_kb) {
  ReportParamMap by_name;
  // Assignment overwrites, so of up=1 followed by up=0 the map holds 0.
  for (const auto& [name, value] : params) by_name[name] = value;
  return modem_measurement_item(router_id, by_name, cellular_kb);
}

}  // namespace hub
