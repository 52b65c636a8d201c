#pragma once

// The valves' share of the hub's shared state: the LinkTap state, the close records, the floods
// the hub holds and the gateway's names. What was last reported of each valve is with the live
// records, under the position context's `live` mutex.

#include <expected>
#include <map>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "hub/core/async_sync.hpp"
#include "hub/position/position_context.hpp"
#include "hub/valves/close_records.hpp"
#include "hub/valves/flood_alarms.hpp"
#include "hub/valves/gateway_names.hpp"
#include "hub/valves/valve_state.hpp"

namespace hub {

// The position's share is a virtual base: the routers' share stands on it too (hub_context.hpp).
// No two of its locks are held at once.
struct ValvesContext : virtual PositionContext {
  virtual ~ValvesContext() = default;

  WatchSignal valve_state_changed;  // bumped when a valve's state, a close or a flood changes

  Notify linktap_wake;  // notify-one, one stored permit

  AsyncMutexed<std::optional<LinkTapState>> valve_state;           // built by the LinkTap supervision
  AsyncMutexed<std::map<std::string, CloseRecord>> close_records;  // by normalized valve id
  AsyncMutexed<FloodBook> floods;

  GatewayNames gateway_names;

  // Puts the floods, the close records and what else must outlive a crash on disk, taking along
  // every change made before the call. The sensors' share writes the alarm journal; a valves-only
  // context (a test's) keeps them in memory.
  virtual boost::asio::awaitable<std::expected<void, std::string>> save_alarms();
};

}  // namespace hub
