#pragma once

// Gathering the status view for one request: hub.json as the request read it and the running
// hub's shared state read under its locks. Nothing is cached and nothing is changed.

#include <vector>

#include <boost/asio/awaitable.hpp>

#include "hub/api/status_view.hpp"
#include "hub/core/hub_config.hpp"

namespace hub {

struct HubContext;

// The status view over one read of hub.json. Never fails: a missing or damaged file shows the
// defaults (a damaged one with its damage text).
boost::asio::awaitable<HubStatus> build_hub_status(HubContext& ctx);
// The same after a request saved `saved`: what the file now holds, without reading it again.
boost::asio::awaitable<HubStatus> build_saved_hub_status(HubContext& ctx, HubConfig saved);

// One view per configured router, in stored order, each with its last reading when it has one.
boost::asio::awaitable<std::vector<RouterView>> snapshot_router_list(HubContext& ctx, const HubConfig& config);

// A copy of every sensor wiring job, the most recently added first.
boost::asio::awaitable<std::vector<SensorJobStatus>> snapshot_sensor_jobs(HubContext& ctx);

}  // namespace hub
