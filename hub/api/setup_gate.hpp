#pragma once

// The claim of an unclaimed hub and the health probe: the setup window and GET /api/hub/ping.

#include <chrono>

#include "hub/api/api_reply.hpp"

namespace hub {

struct HubContext;

// The setup window: from the moment the context was built, 900 s included.
inline constexpr std::chrono::seconds setup_window{900};

bool inside_setup_window(const HubContext& ctx, std::chrono::steady_clock::time_point now);

// GET /api/hub/ping: {"adoptable","configDamaged","ok","registered","version"}, always 200.
ApiReply route_ping(const HubContext& ctx);

}  // namespace hub
