// The endpoints that change hub.json: config, token and clear. Each load-change-save holds
// config_lock from before the load until after the save.

#include <fmt/format.h>

#include "hub/api/hub_endpoint_rules.hpp"
#include "hub/api/hub_endpoints.hpp"
#include "hub/api/json_replies.hpp"
#include "hub/api/status_snapshot.hpp"
#include "hub/cloud/key_sync.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/request_bodies.hpp"
#include "hub/state/hub_context.hpp"

namespace hub {

namespace asio = boost::asio;

namespace {

// One load, change and save of hub.json under config_lock: the record saved, or the save's error
// text.
template <class Change>
asio::awaitable<std::expected<HubConfig, std::string>> change_hub_config(HubContext& ctx, Change change) {
  auto held = co_await ctx.config_lock.lock();
  HubConfig config = load_hub_config(ctx.state_base);
  change(config);
  if (auto saved = save_hub_config(ctx.state_base, config); !saved) co_return std::unexpected(std::move(saved.error()));
  co_return config;
}

// Serves or stops serving the installed web app. One atomic swap decides, so of two concurrent
// changes exactly one sees the old value and logs.
asio::awaitable<void> switch_web_ui(HubContext& ctx, bool enable) {
  const bool was_disabled = ctx.web_ui_disabled.exchange(!enable);
  if (enable && !was_disabled) co_return;
  std::optional<InstalledWebApp> installed;
  if (enable) installed = installed_web_bundle(ctx.state_base);
  {
    auto web = co_await ctx.web_version.write();
    *web = std::move(installed);
  }
  if (enable) {
    log_line("hub: local web app turned ON by the owner");
  } else if (!was_disabled) {
    log_line("hub: local web app turned OFF by the owner - / is no longer served");
  }
}

}  // namespace

ApiReply invalid_body_reply(const std::string& fault) {
  return api_error_reply(422, fmt::format("invalid JSON body: {}", fault));
}

asio::awaitable<ApiReply> endpoint_config(HubContext& ctx, const MemberIdentity&, const std::string& body) {
  const auto req = parse_json_body<ConfigReq>(body);
  if (!req) co_return invalid_body_reply(req.error());
  if (auto fault = config_req_fault(*req)) co_return api_error_reply(422, *fault);
  // The relay session reads the context's copy of the nonce ping; it is kept even when the save fails.
  const auto change = [&](HubConfig& config) {
    apply_config_req(config, *req);
    if (req->noncePingSecs) ctx.nonce_ping_secs = *req->noncePingSecs;
  };
  auto saved = co_await change_hub_config(ctx, change);
  if (!saved) co_return api_error_reply(500, saved.error());
  if (req->webUiEnabled) co_await switch_web_ui(ctx, *req->webUiEnabled);
  // A gateway address given: the LinkTap task takes it up now (asking the gateway its id and valves).
  if (req->linktapHost) ctx.linktap_wake.notify_one();
  const HubStatus status = co_await build_saved_hub_status(ctx, std::move(*saved));
  co_return json_reply_status(status);
}

asio::awaitable<ApiReply> endpoint_token(HubContext& ctx, const MemberIdentity&, const std::string& body) {
  const auto req = parse_json_body<TokenReq>(body);
  if (!req) co_return invalid_body_reply(req.error());
  if (req->token.empty()) co_return api_error_reply(422, "token must not be empty");
  // Stored exactly as given, not trimmed.
  auto saved = co_await change_hub_config(ctx, [&](HubConfig& config) { config.token = req->token; });
  if (!saved) co_return api_error_reply(500, saved.error());
  const HubStatus status = co_await build_saved_hub_status(ctx, std::move(*saved));
  co_return json_reply_status(status);
}

asio::awaitable<ApiReply> endpoint_clear(HubContext& ctx, const MemberIdentity&, const std::string&) {
  std::expected<void, std::string> removed;
  {
    auto held = co_await ctx.config_lock.lock();
    removed = remove_hub_config(ctx.state_base);
    // No longer registered: the relay session ends and keys on their way are not kept, so that
    // afterwards no member key opens the local API.
    if (removed) ctx.hub_clears.fetch_add(1);
  }
  if (!removed) co_return api_error_reply(500, removed.error());
  ctx.relay_kick.notify_all();
  {
    auto keys = co_await ctx.member_keys.write();
    keys->clear();
  }
  {
    auto sync = co_await ctx.key_sync.lock();
    *sync = member_keys_state(std::nullopt, ctx.wall_now());
  }
  co_return ApiReply{204, ""};
}

}  // namespace hub
