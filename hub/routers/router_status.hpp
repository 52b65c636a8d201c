#pragma once

// One poll of one managed router: its uplink (modem and WAN, or the dish), its identity while the
// hub does not know it, and its GPS switch and position when a position is wanted, folded into a
// new reading. It never fails as a whole: a failure is the reading's `error`.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "hub/core/config_records.hpp"
#include "hub/routers/router_client.hpp"
#include "hub/routers/router_reading.hpp"

namespace hub {

inline constexpr std::string_view no_uplink_state = "the device answered without an uplink state this hub can read";

// `client`: the router's client, or the refusal of an unknown vendor. `router`: its record (GPS
// switch and device id). `stored`: a copy of its last reading. `now_ms`: the time of the read.
// The requests run one after another.
boost::asio::awaitable<RouterReading> read_router_status(std::expected<RouterClient, std::string> client,
                                                         const RouterConfig& router,
                                                         std::optional<RouterReading> stored, std::int64_t now_ms);

// Settles the outage's start (kept from the previous view while the outage lasts, else now) and
// its duration (the dish's own count, or the time since the start when that is longer).
void track_dish_outage(DishView& view, const DishView* previous, std::int64_t now_ms);

// A position is read when the record has GPS on and the stored reading does not say the router
// has none.
bool router_position_wanted(const RouterConfig& router, const std::optional<RouterReading>& stored);

}  // namespace hub
