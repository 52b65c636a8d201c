/*
 * Reports the service entry as unavailable; start_service_dispatcher fails on each call.
 */
#include "hub/core/win_service.hpp"

namespace hub {

std::expected<void, std::string> start_service_dispatcher() {
  return std::unexpected(std::string("the service entry is not available in this build"));
}

}  // namespace hub
