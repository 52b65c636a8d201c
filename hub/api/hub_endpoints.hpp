#pragma once

// The eight hub endpoints behind the dispatcher: status, logs, config, token, clear, update,
// refresh and watch. Each is reached past its row's role gate, then reads its body, checks it and
// does the work; none holds two of the context's locks at once. Their rows are `hub_endpoint_rows`.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "hub/api/api_reply.hpp"
#include "hub/api/member_keys.hpp"

namespace hub {

struct HubContext;

boost::asio::awaitable<ApiReply> endpoint_status(HubContext& ctx, const MemberIdentity& member,
                                                 const std::string& body);
boost::asio::awaitable<ApiReply> endpoint_logs(HubContext& ctx, const MemberIdentity& member, const std::string& body);
boost::asio::awaitable<ApiReply> endpoint_config(HubContext& ctx, const MemberIdentity& member,
                                                 const std::string& body);
boost::asio::awaitable<ApiReply> endpoint_token(HubContext& ctx, const MemberIdentity& member, const std::string& body);
boost::asio::awaitable<ApiReply> endpoint_clear(HubContext& ctx, const MemberIdentity& member, const std::string& body);
boost::asio::awaitable<ApiReply> endpoint_update(HubContext& ctx, const MemberIdentity& member,
                                                 const std::string& body);
boost::asio::awaitable<ApiReply> endpoint_refresh(HubContext& ctx, const MemberIdentity& member,
                                                  const std::string& body);
boost::asio::awaitable<ApiReply> endpoint_watch(HubContext& ctx, const MemberIdentity& member, const std::string& body);

// 422 "invalid JSON body: {}" with the reader's text.
ApiReply invalid_body_reply(const std::string& fault);

}  // namespace hub
