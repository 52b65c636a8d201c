/*
 * Runs the LAN search through the context's shared nmea_discovery, so overlapping requests wait
 * for one result instead of each searching.
 */
#include "hub/api/gps_discover.hpp"

#include "hub/api/json_replies.hpp"
#include "hub/position/nmea_discover.hpp"
#include "hub/state/hub_context.hpp"

namespace hub {

boost::asio::awaitable<ApiReply> gps_discover_endpoint(HubContext& ctx, const MemberIdentity&, const std::string&) {
  const auto result = co_await ctx.nmea_discovery.join([] { return discover_nmea_sources(); });
  co_return json_reply_nmea_discovery(result);
}

}  // namespace hub
