#pragma once

// The flood shut-off: a sensor's alarm (a flood, a leak) closes every LinkTap valve the hub knows
// of. Every close is sent before any report goes out, so that neither the cloud nor a failed
// close holds up the next valve.

#include <boost/asio/awaitable.hpp>

namespace hub {

struct ValvesContext;

// Closes every valve: of the LinkTap state, or of hub.json while there is none. Failed closes
// are reported after the last close was sent, in valve order; their close records stay for the
// LinkTap task to retry.
boost::asio::awaitable<void> flood_shutoff(ValvesContext& ctx);

}  // namespace hub
