#pragma once

// The live records behind the context's `live` mutex.

#include "hub/position/position_live.hpp"

namespace hub {

struct LiveState {
  // The anchor watch and security zone as the cloud last sent them, each position device's
  // latest fix and watch state, and the live fix. All empty until the first fix or settings.
  PositionLiveState position;

  // --- The live records of the router and valve parts go here. All of them start empty.
};

}  // namespace hub
