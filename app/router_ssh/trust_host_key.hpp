#pragma once

// Forgetting the host key recorded for a router, which the person asks for once they have
// confirmed that the router's key changed for a known reason (a reset, a new router at the
// address). The next connection there records the key the router then presents.

#include <boost/asio/awaitable.hpp>

#include "app/router_ssh/router_command_frame.hpp"

namespace app::router_ssh {

// `forget_router_host_key`: host (text), port (port, 22 when none). Answers a sentence saying
// whether there was an entry; the address is checked as a connection checks it.
boost::asio::awaitable<Answer> forget_router_host_key(RouterSshContext context, const CallArgs& args);

}  // namespace app::router_ssh
