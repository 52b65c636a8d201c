#pragma once

// What identity and bootstrap do to hub.json once the setup gate has admitted the caller. The
// callers hold the context's config_lock around each of the *_locked functions, which load,
// change and save the file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "hub/api/setup_caller.hpp"
#include "hub/core/hub_config.hpp"

namespace hub {

inline constexpr std::uint32_t default_heartbeat_secs = 60;

// The hub's id, made and saved on first use; or the 500 when it cannot be saved.
std::expected<std::string, SetupStop> hub_identity_locked(const std::filesystem::path& state_base);

// A bootstrap request as it will be stored.
struct BootstrapClaim {
  std::string vid;
  std::string name;
  std::string token;
  std::uint32_t heartbeat_secs = default_heartbeat_secs;
  bool operator==(const BootstrapClaim&) const = default;
};

// Reads and checks the body (422 for bad JSON, a missing vid or token, or a heartbeat below 15).
std::expected<BootstrapClaim, SetupStop> read_bootstrap_claim(std::string_view body);

// Writes the claim and gives the record saved, unless the hub was claimed since the gate let the
// caller in (409: two claims racing inside the window must not both land) or the file cannot be
// saved (500).
std::expected<HubConfig, SetupStop> apply_bootstrap_locked(const std::filesystem::path& state_base,
                                                           const BootstrapClaim& claim);

}  // namespace hub
