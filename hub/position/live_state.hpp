#pragma once

// The live records behind the position context's `live` mutex: the position's own, the marks of
// what was last reported of each valve and sensor, and the router poll's, which the check-in
// reports with them.

#include <cstdint>
#include <map>
#include <string>

#include "hub/cloud/modem_report.hpp"
#include "hub/cloud/report_item.hpp"
#include "hub/cloud/report_marks.hpp"
#include "hub/position/position_live.hpp"

namespace hub {

struct LiveState {
  // The anchor watch and security zone as the cloud last sent them, each position device's
  // latest fix and watch state, and the live fix. All empty until the first fix or settings.
  PositionLiveState position;

  // The valve flags last reported to the cloud, by report device ("lt_" and the valve id).
  std::map<std::string, ValveFlags> reported_valve_flags;

  // Each sensor's latest report, by its device id, and what was last reported of each of its
  // values, by "{device}|{unit}".
  std::map<std::string, SensorReading> latest_sensor_readings;
  std::map<std::string, SensorValueMark> reported_sensor_values;

  // The router poll's records, by router id, of the enabled routers that have an agent token:
  // the health params last stored, the uplink last reported, and the cellular traffic (kB) read
  // but not yet reported. The check-in reports them too.
  std::map<std::string, ReportParams> router_params;
  std::map<std::string, UplinkState> router_uplinks;
  std::map<std::string, std::uint64_t> router_wan_kb;
};

}  // namespace hub
