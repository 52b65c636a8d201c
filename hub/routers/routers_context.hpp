#pragma once

// The routers' share of the hub's shared state: each router's latest reading. The routers stand on
// the position's share (a router's fix feeds the watch) and beside the valves' and the sensors',
// which they never touch: the position's share is a virtual base, one in the whole hub context.

#include <map>
#include <string>

#include "hub/core/async_sync.hpp"
#include "hub/position/position_context.hpp"
#include "hub/routers/router_reading.hpp"

namespace hub {

struct RoutersContext : virtual PositionContext {
  AsyncRwLocked<std::map<std::string, RouterReading>> router_readings;  // by router id
};

}  // namespace hub
