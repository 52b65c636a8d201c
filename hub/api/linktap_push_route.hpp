#pragma once

// POST /api/hub/linktap/push: the LinkTap gateway's status push. It takes no member key; the
// sender must be the configured gateway host. The answer is "ok" at once in every case, so the
// gateway never learns whether or how its push was used.

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "hub/api/http_server.hpp"

namespace hub {

struct HubContext;

// Checks the sender, starts the status task for the gateway's push, and answers 200 "ok".
boost::asio::awaitable<HttpResponse> route_linktap_push(std::shared_ptr<HubContext> ctx, const HttpRequest& request);

}  // namespace hub
