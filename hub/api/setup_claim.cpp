/*
 * Carries out an admitted setup request on hub.json. read_bootstrap_claim checks and settles the
 * body without touching the disk; apply_bootstrap_locked then merges the claim into a freshly
 * loaded configuration, so settings outside the claim survive. Identity and bootstrap each make
 * the hub id when it is absent, so either may come first. Failures come back as a SetupStop ready
 * to be sent.
 */
#include "hub/api/setup_claim.hpp"

#include <fmt/format.h>

#include "hub/core/hub_config.hpp"
#include "hub/core/request_bodies.hpp"
#include "hub/core/text.hpp"

namespace hub {
namespace {

SetupStop cannot_write(const std::string& error) {
  return SetupStop{500, fmt::format("this hub cannot write its own configuration: {}", error)};
}

}  // namespace

std::expected<std::string, SetupStop> hub_identity_locked(const std::filesystem::path& state_base) {
  auto config = load_hub_config(state_base);
  // True means an id was just made; a stored id is answered without a write, so it works even when
  // saving would fail.
  if (ensure_hub_id(config)) {
    if (auto saved = save_hub_config(state_base, config); !saved) return std::unexpected(cannot_write(saved.error()));
  }
  return config.hub_id;
}

std::expected<BootstrapClaim, SetupStop> read_bootstrap_claim(std::string_view body) {
  auto req = parse_json_body<BootstrapReq>(body);
  if (!req) return std::unexpected(SetupStop{422, fmt::format("invalid JSON body: {}", req.error())});
  // Tested as received: a vid of one blank is a vid.
  if (req->vid.empty() || req->token.empty()) return std::unexpected(SetupStop{422, "vid and token are required"});
  const std::uint32_t heartbeat = req->heartbeatSecs.value_or(default_heartbeat_secs);
  if (heartbeat < min_heartbeat_secs) {
    return std::unexpected(SetupStop{422, fmt::format("heartbeatSecs must be at least {}", min_heartbeat_secs)});
  }
  // Only the name is trimmed, and a blank one becomes "Hub".
  const auto name = trim_unicode(req->name);
  return BootstrapClaim{std::move(req->vid), name.empty() ? std::string("Hub") : std::string(name),
                        std::move(req->token), heartbeat};
}

std::expected<HubConfig, SetupStop> apply_bootstrap_locked(const std::filesystem::path& state_base,
                                                           const BootstrapClaim& claim) {
  auto config = load_hub_config(state_base);
  if (hub_is_claimed(config)) return std::unexpected(SetupStop{409, std::string(already_set_up_sentence)});
  // The result can be ignored because the configuration is saved below in either case.
  ensure_hub_id(config);
  config.vid = claim.vid;
  config.name = claim.name;
  config.token = claim.token;
  config.enabled = true;
  config.heartbeat_secs = claim.heartbeat_secs;
  if (auto saved = save_hub_config(state_base, config); !saved) return std::unexpected(cannot_write(saved.error()));
  return config;
}

}  // namespace hub
