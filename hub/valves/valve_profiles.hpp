#pragma once

// The cloud's own run profiles for watched valves, as a check-in answer carries them.

#include <map>
#include <string>

#include "hub/valves/close_records.hpp"

namespace hub {

struct LinkTapState;

// Each watched valve named in `profiles` (by its normalized id) takes exactly that profile as its
// override, members absent from it included; valves not watched are ignored. Call it with the
// valve state locked.
void apply_valve_profiles(LinkTapState& state, const std::map<std::string, CloudValveProfile>& profiles);

}  // namespace hub
