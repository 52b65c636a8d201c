#pragma once

// The live records behind the context's `live` mutex.

#include <map>
#include <string>

#include "hub/position/position_live.hpp"
#include "hub/valves/sensor_events.hpp"
#include "hub/valves/valve_records.hpp"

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

  // --- The live records of the router part go here. All of them start empty.
};

}  // namespace hub
