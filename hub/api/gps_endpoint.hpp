#pragma once

// POST /api/hub/gps: the position source settings.

#include <string>

#include <boost/asio/awaitable.hpp>
#include "hub/api/api_reply.hpp"
#include "hub/api/member_keys.hpp"
#include "hub/core/config_records.hpp"
#include "hub/core/request_bodies.hpp"

namespace hub {

struct HubContext;

// The stored source changed by a request: names trimmed, the protocol also lower-cased, the
// password only replaced by a non-empty one, the source enabled unless the request says false.
void apply_gps_request(GpsConfig& stored, const GpsReq& request);

// The endpoint, past its co-owner gate: body, load-change-save under the configuration lock,
// then the position poll is woken; answers the status view.
boost::asio::awaitable<ApiReply> gps_endpoint(HubContext& ctx, const MemberIdentity& member, const std::string& body);

}  // namespace hub
