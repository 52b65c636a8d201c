#include "hub/run/cloud_commands.hpp"

#include <nlohmann/json.hpp>

#include "hub/core/hub_context.hpp"

namespace hub {

boost::asio::awaitable<void> apply_cloud_commands(HubContext& ctx, const CloudHttpClient& http,
                                                  const nlohmann::json& answer) {
  // The answer's settings and commands are not carried out by this hub yet.
  (void)ctx;
  (void)http;
  (void)answer;
  co_return;
}

void install_cloud_hooks(HubContext& ctx) {
  // The hooks live inside the context they point at, so a plain reference cannot outlive it.
  ctx.cloud_hooks.anchor_signature = [&ctx]() -> boost::asio::awaitable<std::uint64_t> {
    auto live = co_await ctx.live.lock();
    co_return live->position.watch_settings ? live->position.watch_settings->sig : 0;
  };
  ctx.cloud_hooks.apply_answer = [&ctx](const CloudHttpClient& http,
                                        const nlohmann::json& answer) -> boost::asio::awaitable<void> {
    co_await apply_cloud_commands(ctx, http, answer);
  };
}

}  // namespace hub
