/*
 * Counts each wake request before notifying, so that a woken position poll can tell it from a bare
 * notify, and reports whether the live position is watched.
 */
#include "hub/position/position_context.hpp"

namespace hub {

void wake_gps_poll(PositionContext& ctx) {
  ctx.gps_wake_requests.fetch_add(1);
  ctx.gps_wake.notify_one();
}

bool live_position_watched(PositionContext& ctx) {
  return ctx.live_listeners.load() > 0 || ctx.wall_now() < ctx.live_hold_until_ms.load();
}

}  // namespace hub
