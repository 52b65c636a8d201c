#pragma once

// What a delivered batch answer steers beyond the cloud link itself, and the hooks through which
// the cloud link reaches it.

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json_fwd.hpp>

namespace hub {

struct HubContext;
class CloudHttpClient;

// Applies a delivered answer's settings and commands with the caller's client. Never fails.
boost::asio::awaitable<void> apply_cloud_commands(HubContext& ctx, const CloudHttpClient& http,
                                                  const nlohmann::json& answer);

// Points the cloud link's hooks at this hub's watch settings and at apply_cloud_commands.
void install_cloud_hooks(HubContext& ctx);

}  // namespace hub
