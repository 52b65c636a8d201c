/*
 * Polls a router in a fixed order of uplink, identity, then location, over a copy of the stored
 * reading. A step that brings nothing new can so leave the older value standing. Every error
 * returns early and leaves okAtMs alone, while atMs moves with each read, so the two together tell
 * how old the last good state is. For a dish, the outage is settled against the previous view
 * before the WAN view is derived from it.
 */
#include "hub/routers/router_status.hpp"

#include <limits>
#include <utility>

#include "hub/routers/router_operations.hpp"

namespace hub {

namespace asio = boost::asio;

namespace {

// A modem alone decides when there is one, even beside a known WAN view; the WAN view of a dish
// counts without upKnown.
bool has_uplink_state(const RouterReading& reading) {
  if (reading.modem) return reading.modem->connected.has_value();
  return reading.wan && (reading.dish || reading.wan->upKnown);
}

std::int64_t elapsed_since(std::int64_t now_ms, std::int64_t since_ms) {
  // Widened first, because subtracting two 64-bit values can overflow; a clock that went back
  // gives 0.
  const auto elapsed = static_cast<__int128>(now_ms) - since_ms;
  if (elapsed <= 0) return 0;
  if (elapsed > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(elapsed);
}

}  // namespace

void track_dish_outage(DishView& view, const DishView* previous, std::int64_t now_ms) {
  if (!view.outage_active) {
    view.outage_since_ms.reset();
    return;
  }
  const std::int64_t since =
      previous && previous->outage_active && previous->outage_since_ms ? *previous->outage_since_ms : now_ms;
  view.outage_since_ms = since;
  const auto elapsed = elapsed_since(now_ms, since);
  const auto reported = view.outage_duration_ms;
  view.outage_duration_ms = reported && *reported >= 0 && *reported >= elapsed ? *reported : elapsed;
}

bool router_position_wanted(const RouterConfig& router, const std::optional<RouterReading>& stored) {
  return router.gpsEnabled && (!stored || stored->gpsSupported != GpsSupport::no);
}

asio::awaitable<RouterReading> read_router_status(std::expected<RouterClient, std::string> client,
                                                  const RouterConfig& router, std::optional<RouterReading> stored,
                                                  std::int64_t now_ms) {
  if (now_ms < 0) now_ms = 0;
  const bool want_fix = router_position_wanted(router, stored);
  RouterReading reading = stored ? clone_router_record(*stored) : RouterReading{};
  reading.atMs = now_ms;
  // Cleared before the first return, so a failed read never shows the previous read's result.
  reading.gpsFixOk.reset();
  if (!client) {
    reading.error = std::move(client.error());
    co_return reading;
  }

  auto uplink = co_await read_router_wan(*client);
  if (!uplink) {
    reading.error = std::move(uplink.error());
    co_return reading;
  }
  reading.modem = std::move(uplink->modem);
  reading.wan = std::move(uplink->wan);
  reading.dish = std::move(uplink->dish);
  if (reading.dish) {
    // An outage seen by a read that ended in an error is counted afresh.
    const DishView* previous = stored && !stored->error && stored->dish ? &*stored->dish : nullptr;
    // Must come before dish_wan_view, which judges up or down by the duration settled here.
    track_dish_outage(*reading.dish, previous, now_ms);
    reading.wan = dish_wan_view(*reading.dish);
  }
  if (!has_uplink_state(reading)) {
    reading.error = std::string(no_uplink_state);
    co_return reading;
  }

  if (!reading.probe) {
    // A failed identity is tried again at the next read; a model once stored is kept.
    if (auto model = co_await identify_router(*client)) reading.probe = std::move(*model);
  }

  auto location = co_await read_router_location(*client, want_fix);
  reading.gpsEnabled = location.gpsEnabled;
  // An empty answer means support was not asked about, so the stored value stays.
  if (location.gpsSupported) reading.gpsSupported = location.gpsSupported;
  // Only the position is dropped; fixAtMs keeps the time of the last one seen.
  reading.fix.reset();
  if (location.fix) {
    reading.fix = fix_view(*location.fix);
    reading.fixAtMs = now_ms;
  }
  if (want_fix && !router.gpsDevId.empty()) reading.gpsFixOk = location.fix.has_value();
  reading.error.reset();
  reading.okAtMs = now_ms;
  co_return reading;
}

}  // namespace hub
