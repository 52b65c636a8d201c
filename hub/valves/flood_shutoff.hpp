#pragma once

// The flood shut-off: a sensor's alarm (a flood, a leak) closes every LinkTap valve the hub knows
// of. The closes are recorded first, so that they can be put on disk before the sensor is
// answered; then every close is sent before any report goes out, so that neither the cloud nor a
// failed close holds up the next valve.

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "hub/valves/linktap_protocol.hpp"

namespace hub {

struct ValvesContext;

// The closes a flood asks for: the gateway, and the valves whose close is to be sent now (a valve
// whose flood close is in flight already is not sent again).
struct FloodCloses {
  GatewayAddress gateway;
  std::vector<std::string> valves;
};

// Records a flood close of every valve, of the LinkTap state or of hub.json while there is none,
// for the flood `alarm_id`; in memory only (the caller puts it on disk). None when the hub has no
// gateway or valves.
boost::asio::awaitable<std::optional<FloodCloses>> record_flood_closes(ValvesContext& ctx, std::string alarm_id);

// Sends the recorded closes, one valve after the other, and wakes the LinkTap task. Failed closes
// are reported after the last close was sent, in valve order; their close records stay for the
// LinkTap task to retry.
boost::asio::awaitable<void> send_flood_closes(ValvesContext& ctx, FloodCloses closes);

}  // namespace hub
