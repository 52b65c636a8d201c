#pragma once

// The hub run as the judge of a new release on probation: the service's unit runs the previous
// release under its judge's name (<stem>.judge beside the binary) after every stop of the service,
// with systemd's word on how the run ended in its environment.

#include <string_view>

namespace hub {

inline constexpr std::string_view probation_judge_switch = "--judge-probation";

// Judges the run that just ended and returns the exit code: 0, also when there was nothing to
// judge (systemd starts the service again whatever it is); 2 when not run under a judge's name.
int run_probation_judge();

}  // namespace hub
