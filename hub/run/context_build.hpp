#pragma once

// Building the hub's shared state for one run from what is stored.

#include <filesystem>
#include <memory>
#include <string>

#include "hub/state/hub_context.hpp"

namespace hub {

// Builds the context from hub.json under `base` (defaults when it is absent or damaged), with all
// that answers read from it in place: member keys, the web app's settings and the stored sensor
// jobs' statuses; and from the alarm journal beside it, the floods, the unconfirmed closes and the
// reports not yet forwarded. Stops the hub when the system's random source fails. The cloud client's TLS context is
// made later, by set_up_cloud_client or by the client's first request.
std::shared_ptr<HubContext> build_hub_context(const std::filesystem::path& base, std::string api_base);

// Makes the context's cloud client ready; stops the hub (exit code 1) when the TLS library cannot
// set it up.
void set_up_cloud_client(const HubContext& ctx);

// 16 lower-case hex digits: the start of a new random version-4 UUID.
std::string new_boot_id();

}  // namespace hub
