#pragma once

// The valves' share of the hub's shared state: the LinkTap state and close records. What was last
// reported of each valve is with the live records, under the position context's `live` mutex.

#include <map>
#include <optional>
#include <string>

#include "hub/core/async_sync.hpp"
#include "hub/position/position_context.hpp"
#include "hub/valves/close_records.hpp"
#include "hub/valves/valve_state.hpp"

namespace hub {

// The position's share is a virtual base: the routers' share stands on it too (hub_context.hpp).
struct ValvesContext : virtual PositionContext {
  WatchSignal valve_state_changed;  // bumped when a valve's state changes

  Notify linktap_wake;  // notify-one, one stored permit

  AsyncMutexed<std::optional<LinkTapState>> valve_state;           // built by the LinkTap supervision
  AsyncMutexed<std::map<std::string, CloseRecord>> close_records;  // by normalized valve id
};

}  // namespace hub
