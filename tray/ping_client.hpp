#pragma once

// The tray's one HTTP request: GET /api/hub/ping on the loopback address.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tray {

// The body of a 2xx reply: empty when it has none, or when it does not arrive whole within
// `timeout` (the status did: the hub answered). None on any transport failure before the status,
// on a status outside 200 to 299 (whose body is not read), or when the status does not arrive
// within `timeout`, the whole exchange counted. A fresh connection each call, closed before it
// returns.
std::optional<std::string> get_ping(std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace tray
