#pragma once

// The hub's shared state for one run, built once and shared by reference count between the
// routes and every task. It is every layer's context in one: each subsystem's code takes its own
// layer's context and sees only that and the layers below; the routes and the run take this one.
// The configuration itself is not cached here (every reader loads hub.json again).

#include <filesystem>
#include <memory>
#include <string>

#include "hub/routers/routers_context.hpp"

namespace hub {

struct HubContext : RoutersContext {};

// Builds the context from hub.json under `base` (defaults when it is absent or damaged). Stops
// the hub when the system's random source fails.
std::shared_ptr<HubContext> build_hub_context(const std::filesystem::path& base, std::string api_base);

// 16 lower-case hex digits: the start of a new random version-4 UUID.
std::string new_boot_id();

}  // namespace hub
