#include "hub/api/setup_gate.hpp"

#include <unistd.h>

#include <climits>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "hub/api/json_replies.hpp"
#include "hub/api/setup_claim.hpp"
#include "hub/api/status_snapshot.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/net/lan_addresses.hpp"
#include "hub/state/hub_context.hpp"
#include "hub/version.hpp"

namespace hub {
namespace {

ApiReply stop_reply(const SetupStop& stop) {
  return api_error_reply(stop.status, stop.sentence);
}

// The computer's own name, which a page opened by name carries in its Origin; empty when unknown.
std::string local_host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

bool inside_setup_window(const HubContext& ctx, std::chrono::steady_clock::time_point now) {
  return now - ctx.started_at <= setup_window;
}

std::optional<ApiReply> setup_gate(HubContext& ctx, const HttpRequest& request) {
  SetupCall call;
  call.state_base = ctx.state_base;
  call.peer = request.peer.address();
  if (const auto* origin = request.headers.find("Origin")) call.origin = *origin;
  call.lan_addresses = lan_ipv4_addresses();
  call.host_name = local_host_name();
  call.elapsed = std::chrono::steady_clock::now() - ctx.started_at;
  call.peer_lines = &ctx.peer_lines;
  if (auto stop = check_setup_call(call)) return stop_reply(*stop);
  return std::nullopt;
}

boost::asio::awaitable<ApiReply> route_identity(HubContext& ctx, const HttpRequest& request) {
  if (auto refused = setup_gate(ctx, request)) co_return std::move(*refused);
  auto guard = co_await ctx.config_lock.lock();
  const auto id = hub_identity_locked(ctx.state_base);
  if (!id) co_return stop_reply(id.error());
  co_return json_reply_value(nlohmann::json{{"hubId", *id}});
}

boost::asio::awaitable<ApiReply> route_bootstrap(HubContext& ctx, const HttpRequest& request) {
  // The body is not looked at before the gate has admitted the caller.
  if (auto refused = setup_gate(ctx, request)) co_return std::move(*refused);
  const auto claim = read_bootstrap_claim(request.body);
  if (!claim) co_return stop_reply(claim.error());
  std::expected<HubConfig, SetupStop> saved;
  {
    auto guard = co_await ctx.config_lock.lock();
    saved = apply_bootstrap_locked(ctx.state_base, *claim);
  }
  if (!saved) co_return stop_reply(saved.error());
  const auto status = co_await build_saved_hub_status(ctx, std::move(*saved));
  co_return json_reply_status(status);
}

ApiReply route_ping(const HubContext& ctx) {
  // One read of the file tells both, from the same version of it.
  const auto file = read_hub_config_shared(ctx.state_base);
  const bool damaged = config_damage(*file) != nullptr;
  const bool registered = !config_or_defaults(*file).token.empty();
  const bool adoptable = !damaged && !registered && inside_setup_window(ctx, std::chrono::steady_clock::now());
  // Written as a plain json object writes it, members sorted by name; the health probe is asked
  // often enough that the object is neither built nor formatted for it each time.
  static const std::string version = nlohmann::json(std::string(hub_version)).dump();
  constexpr auto flag = [](bool b) { return b ? std::string_view("true") : std::string_view("false"); };
  std::string body;
  body.reserve(96 + version.size());
  body.append(R"({"adoptable":)").append(flag(adoptable));
  body.append(R"(,"configDamaged":)").append(flag(damaged));
  body.append(R"(,"ok":true,"registered":)").append(flag(registered));
  body.append(R"(,"version":)").append(version).append("}");
  return {200, std::move(body)};
}

}  // namespace hub
