#include "hub/run/answer_steering.hpp"

#include <nlohmann/json.hpp>

#include "hub/cloud/answer_commands.hpp"
#include "hub/position/anchor_settings.hpp"
#include "hub/state/hub_context.hpp"
#include "hub/valves/valve_profiles.hpp"
#include "hub/valves/valve_state.hpp"

namespace hub {

boost::asio::awaitable<void> apply_cloud_commands(HubContext& ctx, const CloudHttpClient& http,
                                                  const nlohmann::json& answer) {
  // One lock at a time, in this order, none held across the network.
  if (const auto profiles = read_valve_profiles(answer); profiles && !profiles->empty()) {
    auto state = co_await ctx.valve_state.lock();
    if (*state) apply_valve_profiles(**state, *profiles);
  }
  if (answer.is_object()) {
    if (const auto anchor = answer.find("anchor"); anchor != answer.end()) {
      co_await apply_anchor_settings(ctx, parse_anchor_settings(*anchor));
    }
  }
  co_await apply_announced_keys_sig(ctx, answer);
  co_await handle_cloud_commands(ctx, http, answer);
}

namespace {

boost::asio::awaitable<std::uint64_t> held_anchor_signature(HubContext& ctx) {
  auto live = co_await ctx.live.lock();
  co_return live->position.watch_settings ? live->position.watch_settings->sig : 0;
}

}  // namespace

void install_cloud_hooks(HubContext& ctx) {
  // The hooks live inside the context they point at, so a plain reference cannot outlive it.
  // They only hand out the coroutines: a coroutine lambda's captures would not outlive its call.
  ctx.cloud_hooks.anchor_signature = [&ctx] { return held_anchor_signature(ctx); };
  ctx.cloud_hooks.apply_answer = [&ctx](const CloudHttpClient& http, const nlohmann::json& answer) {
    return apply_cloud_commands(ctx, http, answer);
  };
}

}  // namespace hub
