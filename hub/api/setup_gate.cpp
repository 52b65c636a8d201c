#include "hub/api/setup_gate.hpp"

#include <nlohmann/json.hpp>

#include "hub/core/hub_config.hpp"
#include "hub/core/hub_context.hpp"
#include "hub/version.hpp"

namespace hub {

bool inside_setup_window(const HubContext& ctx, std::chrono::steady_clock::time_point now) {
  return now - ctx.started_at <= setup_window;
}

ApiReply route_ping(const HubContext& ctx) {
  const ConfigFileRead file = read_hub_config_file(ctx.state_base);
  const bool damaged = config_damage(file) != nullptr;
  const bool registered = !load_hub_config(ctx.state_base).token.empty();
  const bool adoptable = !damaged && !registered && inside_setup_window(ctx, std::chrono::steady_clock::now());
  // A plain json object keeps its members sorted by name.
  nlohmann::json body = {{"adoptable", adoptable},
                         {"configDamaged", damaged},
                         {"ok", true},
                         {"registered", registered},
                         {"version", std::string(hub_version)}};
  return {200, body.dump()};
}

}  // namespace hub
