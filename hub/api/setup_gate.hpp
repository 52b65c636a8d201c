#pragma once

// The claim of an unclaimed hub and the health probe: the setup gate, GET /api/hub/identity,
// POST /api/hub/bootstrap and GET /api/hub/ping. None of them takes a member key; identity and
// bootstrap are admitted by the gate alone.

#include <chrono>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "hub/api/api_reply.hpp"
#include "hub/api/http_server.hpp"
#include "hub/api/setup_caller.hpp"

namespace hub {

struct HubContext;

bool inside_setup_window(const HubContext& ctx, std::chrono::steady_clock::time_point now);

// None when the request is admitted, else the reply to send in its place. Gathers the hub's LAN
// addresses anew and measures the window from the context's start.
std::optional<ApiReply> setup_gate(HubContext& ctx, const HttpRequest& request);

// GET /api/hub/identity: {"hubId":…}, the id made and saved on first use.
boost::asio::awaitable<ApiReply> route_identity(HubContext& ctx, const HttpRequest& request);

// POST /api/hub/bootstrap: stores vid, name, token and heartbeat, switches the hub on, and
// answers with the status view.
boost::asio::awaitable<ApiReply> route_bootstrap(HubContext& ctx, const HttpRequest& request);

// GET /api/hub/ping: {"adoptable","configDamaged","ok","registered","version"}, always 200.
ApiReply route_ping(const HubContext& ctx);

}  // namespace hub
