#pragma once

// The routers' share of the hub's shared state: each router's latest reading.

#include <map>
#include <string>

#include "hub/core/async_sync.hpp"
#include "hub/routers/router_reading.hpp"
#include "hub/valves/valves_context.hpp"

namespace hub {

struct RoutersContext : ValvesContext {
  AsyncRwLocked<std::map<std::string, RouterReading>> router_readings;  // by router id
};

}  // namespace hub
