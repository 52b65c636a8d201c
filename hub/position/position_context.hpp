#pragma once

// The position's share of the hub's shared state: the live records, the position poll's wake-ups
// and the one NMEA discovery at a time.

#include <atomic>
#include <cstdint>

#include "hub/cloud/cloud_context.hpp"
#include "hub/core/async_sync.hpp"
#include "hub/position/live_state.hpp"
#include "hub/position/nmea_discovery_runs.hpp"

namespace hub {

struct PositionContext : CloudContext {
  WatchSignal position_changed;  // bumped for every recorded position fix

  // Wake-ups (notify-one, one stored permit). New watch settings wake the router poll too, which
  // reads a router's fix for the watch.
  Notify gps_wake;
  Notify router_wake;

  AsyncMutexed<LiveState> live;
  NmeaDiscoveryRuns nmea_discovery;  // one discovery at a time, behind its own mutex

  std::atomic<std::uint64_t> live_listeners{0};
  std::atomic<std::uint64_t> gps_wake_requests{0};  // bumped by wake_gps_poll before it notifies
};

// Wakes the position poll for a change it must act on (a new source, a watch lease, new watch
// settings), which ends even a failing source's back-off. A live-position waiter notifies
// `gps_wake` alone: that shortens the normal pause only.
void wake_gps_poll(PositionContext& ctx);

}  // namespace hub
