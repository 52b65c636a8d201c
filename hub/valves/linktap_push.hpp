#pragma once

// The LinkTap gateway's status push: a gateway may POST its valves' statuses to the hub. Only a
// push whose sender is the configured gateway is taken; its statuses are applied to the watched
// valves exactly as a polled status is.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <nlohmann/json.hpp>

#include "hub/valves/linktap_push_body.hpp"

namespace hub {

struct ValvesContext;

class GatewayNames;

// Whether `peer` is the configured gateway host (a port after ":" ignored): equal to an address
// literal of the same family, or one of the addresses `names` hold for a host name (which the
// supervision's commands look up). Never for an empty host. A push never looks a name up: any
// peer on the LAN may push, and none may make the hub wait on its resolver.
bool is_gateway_peer(const GatewayNames& names, std::string_view configured_host, const boost::asio::ip::address& peer);

// Applies each status of the body, in order, to the watched valves. Sends no status request and
// writes no log line of its own; only a stop or a reopen may follow from a status.
boost::asio::awaitable<void> gateway_status_task(std::string body, std::shared_ptr<ValvesContext> ctx);

// Whether a push comes from the configured gateway host (the configuration loaded now). The
// local API asks this before it copies the body for the status task, so that a push of anyone
// else's costs nothing beyond its read.
bool push_from_gateway(ValvesContext& ctx, const boost::asio::ip::address& peer);

}  // namespace hub
