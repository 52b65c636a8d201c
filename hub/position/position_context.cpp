#include "hub/position/position_context.hpp"

namespace hub {

void wake_gps_poll(PositionContext& ctx) {
  ctx.gps_wake_requests.fetch_add(1);
  ctx.gps_wake.notify_one();
}

}  // namespace hub
