#pragma once

// The hub's shared state for one run, built once and shared by reference count between the
// routes and every task. It is every layer's context in one: each subsystem's code takes its own
// layer's context and sees only that and the layers below; the routes and the run take this one.
// The configuration itself is not cached here (every reader loads hub.json again).

#include "hub/routers/routers_context.hpp"
#include "hub/sensors/sensors_context.hpp"

namespace hub {

struct HubContext : RoutersContext, SensorsContext {};

}  // namespace hub
