#pragma once

// `raw_linktap_post`: carries one JSON command of the page's own making to a LinkTap gateway on
// the LAN and hands back what follows the head of the gateway's reply, status and content unread.

#include <expected>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "app/base/native_call.hpp"
#include "app/native/linktap_reply.hpp"

namespace app::native {

// The exchange with port 80 of `ip` (dotted IPv4; IPv6 in brackets is read, then refused), `payload`
// sent as it is. The address must be a LAN address, checked as the LAN HTTP proxy checks its
// targets: the page's record of a gateway says where its commands go.
boost::asio::awaitable<std::expected<std::string, std::string>> post_to_linktap_gateway(std::string ip,
                                                                                        std::string payload);

// The command: reads `ip` and `payload`, then the exchange.
boost::asio::awaitable<Answer> raw_linktap_post(NativeCall& call);

}  // namespace app::native
