#pragma once

// A managed router's last reading, kept per router id by the router poll.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace hub {

// Placeholder until the router poll lands: the members it needs are added with it.
struct RouterReading {
  std::int64_t atMs = 0;
  std::optional<std::int64_t> okAtMs;
  std::uint8_t gps_support = 255;  // 0 yes, 1 no, 2 unknown, 255 not yet known
  std::optional<std::string> error;
};

// The reading as the views show it (a router's `state`): atMs always, the others only when set,
// gpsSupported left out while not yet known.
nlohmann::ordered_json write_router_reading(const RouterReading& reading);

}  // namespace hub
