#pragma once

// The base of the hub's shared state for one run: what every layer reads. Each subsystem's
// context derives from the one below it, so a subsystem sees its own state and that of the
// layers it builds on, and the whole hub's context (in state/) is the last of the line.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "hub/core/async_sync.hpp"
#include "hub/core/log_repeats.hpp"
#include "hub/core/peer_log_limit.hpp"

namespace hub {

// The wall clock in Unix milliseconds (0 before 1970); injected so that tests set the time.
using WallClock = std::function<std::int64_t()>;
std::int64_t system_wall_ms();

// Shared by reference count for the run (made with make_shared), so that a task a part of the hub
// starts on its own can hold the context it runs on.
struct CoreContext : std::enable_shared_from_this<CoreContext> {
  // Fixed after the build.
  std::filesystem::path state_base;
  std::string boot_id;  // 16 lower-case hex digits from a random version-4 UUID
  std::chrono::steady_clock::time_point started_at;
  WallClock wall_now = system_wall_ms;

  // Lines that would repeat for every sample are written through this, about once a minute each.
  LogRepeats log_repeats{[this] { return wall_now(); }};
  // Lines a peer without a secret or key makes the hub write, held to a few a minute.
  PeerLogLimit peer_lines{[this] { return wall_now(); }};

  AsyncMutex config_lock;  // held by every writer of hub.json across load, change and save
  std::atomic<bool> web_ui_disabled{false};
};

}  // namespace hub
