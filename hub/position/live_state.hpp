#pragma once

// The live records behind the position context's `live` mutex: the position's own, and the
// router poll's marks, which the check-in reports with them.

#include <cstdint>
#include <map>
#include <string>

#include "hub/cloud/modem_report.hpp"
#include "hub/cloud/report_item.hpp"
#include "hub/position/position_live.hpp"

namespace hub {

struct LiveState {
  // The anchor watch and security zone as the cloud last sent them, each position device's
  // latest fix and watch state, and the live fix. All empty until the first fix or settings.
  PositionLiveState position;

  // The router poll's records, by router id, of the enabled routers that have an agent token:
  // the health params last stored, the uplink last reported, and the cellular traffic (kB) read
  // but not yet reported. The check-in reports them too.
  std::map<std::string, ReportParams> router_params;
  std::map<std::string, UplinkState> router_uplinks;
  std::map<std::string, std::uint64_t> router_wan_kb;
};

}  // namespace hub
