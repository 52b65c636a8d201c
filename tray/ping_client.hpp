#pragma once

// The tray's one HTTP request: GET /api/hub/ping on the loopback address.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tray {

// The body of a 2xx reply (empty when it has none); none on any transport failure, on a status
// outside 200 to 299 (whose body is not read), or when the whole exchange takes longer than
// `timeout`. A fresh connection each call, closed before it returns.
std::optional<std::string> get_ping(std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace tray
