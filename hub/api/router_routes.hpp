#pragma once

// The managed-router endpoints: GET /api/hub/routers lists every configured router as shown.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "hub/api/api_reply.hpp"
#include "hub/api/member_keys.hpp"

namespace hub {

struct HubContext;

// Any member key: {"routers": [...]} in stored order, each with its last reading.
boost::asio::awaitable<ApiReply> routers_list_endpoint(HubContext& ctx, const MemberIdentity& member,
                                                       const std::string& body);

}  // namespace hub
