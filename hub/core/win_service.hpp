#pragma once

// The hub under the service manager.

#include <expected>
#include <string>

namespace hub {

inline constexpr const char* service_name = "SaltwhistlerHub";

// Hands the process to the service manager and returns once the service has stopped; fails with
// a plain sentence when the process was not started by the service manager.
std::expected<void, std::string> start_service_dispatcher();

}  // namespace hub
