#pragma once

// The cloud's own run profiles for watched valves, as a check-in answer carries them; the valve
// state applies them (valve_state.hpp), where each stands in for the hub's profile of its valve.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace hub {

// One valve's run profile as the cloud sends it; each value is unset unless it had the right type.
struct CloudValveProfile {
  std::optional<std::uint64_t> durationSecs;
  std::optional<double> volumeCapL;
  std::optional<bool> autoRestart;
  bool operator==(const CloudValveProfile&) const = default;
};

inline constexpr std::size_t valve_id_max_chars = 16;

// The profiles of a check-in answer's "linktap" member, keyed by the trimmed valve id cut to 16
// characters (a later name that comes out the same replaces an earlier one); none without "linktap".
std::optional<std::map<std::string, CloudValveProfile>> read_valve_profiles(const nlohmann::json& answer);

}  // namespace hub
