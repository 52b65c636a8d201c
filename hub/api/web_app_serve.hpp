#pragma once

// The console and web-app routes in the form the HTTP server serves.

#include <boost/asio/awaitable.hpp>

#include "hub/api/http_server.hpp"
#include "hub/api/page_reply.hpp"

namespace hub {

struct HubContext;

HttpResponse page_response(PageReply reply);

// GET /console.
HttpResponse route_console_response();

// Every request the route table does not match: reads `web_ui_disabled` and `web_version` afresh,
// so a change takes effect on the next request.
boost::asio::awaitable<HttpResponse> route_web_app(HubContext& ctx, const HttpRequest& request);

}  // namespace hub
