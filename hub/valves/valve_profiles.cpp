#include "hub/valves/valve_profiles.hpp"

#include "hub/valves/linktap_protocol.hpp"
#include "hub/valves/valve_state.hpp"

namespace hub {

void apply_valve_profiles(LinkTapState& state, const std::map<std::string, CloudValveProfile>& profiles) {
  for (const auto& [id, profile] : profiles) {
    const auto valve = state.valves.find(normalize_dev_id(id));
    if (valve != state.valves.end()) valve->second.profile_override = profile;
  }
}

}  // namespace hub
