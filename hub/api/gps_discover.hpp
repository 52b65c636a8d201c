#pragma once

// POST /api/hub/gps/discover: the NMEA feeds on the hub's LAN.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "hub/api/api_reply.hpp"
#include "hub/api/member_keys.hpp"

namespace hub {

struct HubContext;

// Past its control gate: the discovery running now, or a new one, and its result. No body is read.
boost::asio::awaitable<ApiReply> gps_discover_endpoint(HubContext& ctx, const MemberIdentity& member,
                                                       const std::string& body);

}  // namespace hub
