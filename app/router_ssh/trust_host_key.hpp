#pragma once

// Trusting the key a router now presents, in place of the one recorded for its address and port,
// which the person asks for once they have compared the key shown in the refusal and know why it
// changed (a reset, a new router at the address). Only the key the app was shown there, and whose
// fingerprint they confirmed, is recorded; a connection presenting any other is refused as before.

#include <boost/asio/awaitable.hpp>

#include "app/router_ssh/router_command_frame.hpp"

namespace app::router_ssh {

// `trust_router_host_key`: host (text), port (port, 22 when none), key (text: the refused key as
// its refusal showed it, "{algorithm} {fingerprint}"). The address is checked as a connection
// checks it; answers a sentence saying which key is now trusted there, or why none is.
boost::asio::awaitable<Answer> trust_router_host_key(RouterSshContext context, const CallArgs& args);

}  // namespace app::router_ssh
