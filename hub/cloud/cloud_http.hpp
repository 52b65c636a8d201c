#pragma once

// The shared HTTP client for calls to the cloud.

#include <chrono>

namespace hub {

// Placeholder until the cloud client lands: it carries the overall time-out every request gets.
struct CloudHttpClient {
  std::chrono::milliseconds timeout{20'000};
};

}  // namespace hub
