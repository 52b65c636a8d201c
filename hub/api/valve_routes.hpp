#pragma once

// The valve routes: POST /api/hub/linktap/valve, a keyed endpoint of the dispatcher, and
// GET /api/hub/linktap/state, the valves' state as a long poll over the valve revision (`since`
// the revision the caller has, `wait` at most 60 s, none when not given).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "hub/api/api_reply.hpp"
#include "hub/api/http_server.hpp"
#include "hub/api/member_keys.hpp"
#include "hub/valves/valve_state.hpp"

namespace hub {

struct HubContext;

inline constexpr std::uint64_t linktap_state_default_wait_secs = 0;
inline constexpr std::uint64_t linktap_state_max_wait_secs = 60;

// Past its gate of control access or above: a ValveReq body, then the valve command.
boost::asio::awaitable<ApiReply> valve_endpoint(HubContext& ctx, const MemberIdentity& member, const std::string& body);

// {"rev":…,"valves":[…]}: one object per valve with its id as "devId" and each param as a text
// member (a param named devId replaces the id; of repeated names the later counts).
nlohmann::json linktap_state_json(std::uint64_t rev, const std::vector<std::pair<std::string, ReportParams>>& valves);

// Any valid member key may read the valve state, whatever its role. Ends its wait early when
// `caller_gone` (if given) is notified.
boost::asio::awaitable<HttpResponse> route_linktap_state(HubContext& ctx, const HttpHeaders& headers,
                                                         std::string_view query, Notify* caller_gone = nullptr);

}  // namespace hub
