#pragma once

// The local API's route table: the 21 paths and the fallback, and the keyed entry that checks
// the member key before the dispatcher runs.

#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "hub/api/http_server.hpp"

namespace hub {

struct HubContext;

// The router over the shared context, routes in table order.
std::shared_ptr<HttpRouter> build_hub_router(std::shared_ptr<HubContext> ctx);

// The keyed entry: 401 {"error":"missing or unknown API key"} without a known key, else the
// dispatcher's reply for `method` and `path`. With `take_turn`, the call first waits for its turn
// among the handlers at work under the member's share (an empty answer when the caller left).
boost::asio::awaitable<HttpResponse> handle_api_request(HubContext& ctx, const HttpHeaders& headers,
                                                        std::string_view method, std::string_view path,
                                                        const std::string& body, const TakeTurn* take_turn = nullptr);

}  // namespace hub
