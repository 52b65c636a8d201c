#pragma once

// A managed router's last reading, kept per router id by the router poll.

#include <cstdint>
#include <optional>
#include <string>

namespace hub {

// Placeholder until the router poll lands: the members it needs are added with it.
struct RouterReading {
  std::int64_t atMs = 0;
  std::optional<std::int64_t> okAtMs;
  std::uint8_t gps_support = 255;  // 0 yes, 1 no, 2 unknown, 255 not yet known
  std::optional<std::string> error;
};

}  // namespace hub
