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
  // Bumped when the watch settings change and when a device begins or stops dragging: what sets
  // the watch heartbeat's pace.
  WatchSignal watch_changed;

  // Wake-ups (notify-one, one stored permit). New watch settings wake the router poll too, which
  // reads a router's fix for the watch.
  Notify gps_wake;
  Notify router_wake;

  AsyncMutexed<LiveState> live;
  NmeaDiscoveryRuns nmea_discovery;  // one discovery at a time, behind its own mutex

  std::atomic<std::uint64_t> live_listeners{0};
  // Wall ms until which the position source stays held open for the members watching the live
  // position: raised as each of their requests ends (live_hold_linger_ms on), so that the feed
  // stays open between one request and the next.
  std::atomic<std::int64_t> live_hold_until_ms{0};
  std::atomic<std::uint64_t> gps_wake_requests{0};  // bumped by wake_gps_poll before it notifies
};

// How long the feed stays held after a live-position request ends: the app asks again 2 s after
// each request began, and one on a slow link is not dropped between two of its requests.
inline constexpr std::int64_t live_hold_linger_ms = 10'000;

// Whether members watch the live position: a request waits now, or one ended within the linger.
bool live_position_watched(PositionContext& ctx);

// Wakes the position poll for a change it must act on (a new source, a watch lease, new watch
// settings), which ends even a failing source's back-off. A live-position waiter notifies
// `gps_wake` alone: that shortens the normal pause only.
void wake_gps_poll(PositionContext& ctx);

}  // namespace hub
