#pragma once

// The router commands behind POST /api/hub/routers, for local and relayed calls alike: add or
// update a managed router, remove it, change its sign-in, try one without storing it, and act on a
// stored one through its vendor's client (read it now, read a raw path, reboot it, switch its
// GPS, read or set its APN). Every call ends in a reply; failures are replies too.

#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "hub/api/api_reply.hpp"
#include "hub/api/member_keys.hpp"
#include "hub/net/lan_http.hpp"

namespace hub {

struct HubContext;

// The largest raw read a member gets, in bytes of compact JSON.
inline constexpr std::size_t router_read_limit = 262'144;

// The command's client: 15 s a request, any certificate accepted unless a key is pinned.
std::expected<LanHttpClient, std::string> router_http_client();

// Reads the body as a RouterReq, checks the caller's role for the action, and carries it out.
boost::asio::awaitable<ApiReply> run_router_command(HubContext& ctx, const MemberIdentity& member,
                                                    const std::string& body);

}  // namespace hub
