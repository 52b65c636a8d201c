#include "hub/api/gps_discover.hpp"

#include "hub/api/json_replies.hpp"
#include "hub/position/nmea_discover.hpp"
#include "hub/state/hub_context.hpp"

namespace hub {

boost::asio::awaitable<ApiReply> gps_discover_endpoint(HubContext& ctx, const MemberIdentity& member,
                                                       const std::string&) {
  if (!role_is_control_or_above(member.role)) {
    co_return api_error_reply(403, "finding a GPS source needs control access or above");
  }
  const auto result = co_await ctx.nmea_discovery.join([] { return discover_nmea_sources(); });
  co_return json_reply_nmea_discovery(result);
}

}  // namespace hub
