/*
 * Merges a parsed request into the stored GPS settings, saves them and answers with the resulting
 * status. Parsing comes before the lock, so a bad body neither waits for it nor changes anything.
 */
#include "hub/api/gps_endpoint.hpp"

#include <fmt/format.h>

#include "hub/api/json_replies.hpp"
#include "hub/api/status_snapshot.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/core/json_record.hpp"
#include "hub/core/text.hpp"
#include "hub/state/hub_context.hpp"

namespace hub {

// Absent fields differ: the port becomes 0 and enabled true, while username, password and protocol
// keep their stored values. An empty username clears the stored one.
void apply_gps_request(GpsConfig& stored, const GpsReq& request) {
  stored.kind = std::string(trim_unicode(request.kind));
  stored.host = std::string(trim_unicode(request.host));
  stored.port = request.port.value_or(0);
  if (request.username) stored.username = std::string(trim_unicode(*request.username));
  if (request.password && !request.password->empty()) stored.password = *request.password;
  stored.devId = std::string(trim_unicode(request.devId));
  stored.enabled = request.enabled.value_or(true);
  if (request.protocol) stored.protocol = ascii_lower(trim_unicode(*request.protocol));
}

boost::asio::awaitable<ApiReply> gps_endpoint(HubContext& ctx, const MemberIdentity&, const std::string& body) {
  const auto request = parse_json_body<GpsReq>(body);
  if (!request) co_return api_error_reply(422, fmt::format("invalid JSON body: {}", request.error()));
  HubConfig config;
  {
    // Load and save share one lock, so a concurrent change to other settings is not overwritten
    // from a stale copy.
    auto guard = co_await ctx.config_lock.lock();
    config = load_hub_config(ctx.state_base);
    apply_gps_request(config.gps, *request);
    if (auto saved = save_hub_config(ctx.state_base, config); !saved) co_return api_error_reply(500, saved.error());
  }
  // Reached only after a successful save.
  wake_gps_poll(ctx);
  const auto status = co_await build_saved_hub_status(ctx, std::move(config));
  co_return json_reply_status(status);
}

}  // namespace hub
