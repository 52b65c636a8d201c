/*
 * Loads the stored configuration afresh for each listing and passes it to the router snapshot,
 * from which the JSON reply is then built.
 */
#include "hub/api/router_routes.hpp"

#include "hub/api/json_replies.hpp"
#include "hub/api/status_snapshot.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/state/hub_context.hpp"

namespace hub {

boost::asio::awaitable<ApiReply> routers_list_endpoint(HubContext& ctx, const MemberIdentity&, const std::string&) {
  const HubConfig config = load_hub_config(ctx.state_base);
  co_return json_reply_routers(co_await snapshot_router_list(ctx, config));
}

}  // namespace hub
