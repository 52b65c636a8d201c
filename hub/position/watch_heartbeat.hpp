#pragma once

// The watch heartbeat: while the anchor watch is armed, the cloud hears from the hub at a fixed
// spacing, one "gps.heartbeat" item per position device with what the hub knows of its fix. Every
// other accepted post counts as contact too, so the heartbeat fills only the silences. The task
// wakes only when a heartbeat is due, or a tick after the watch or the configuration changed.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

namespace hub {

struct PositionContext;
class CloudHttpClient;

inline constexpr std::chrono::seconds heartbeat_tick{5};
inline constexpr std::int64_t heartbeat_period_ms = 300'000;
inline constexpr std::int64_t heartbeat_alarm_period_ms = 60'000;  // while a device drags
inline constexpr std::int64_t heartbeat_retry_first_ms = 30'000;
inline constexpr std::int64_t heartbeat_retry_ms = 60'000;

struct HeartbeatState {
  std::uint64_t last_sent_sig = 0;
  std::uint32_t failures = 0;
  std::int64_t last_failure_ms = 0;
  std::int64_t next_retry_ms = 0;
  std::optional<std::string> last_error;
};

// One pass after the tick: sends a heartbeat when one is due, with the task's client. How long
// until the next one is due (0: at the next tick); none while there is nothing to send (the hub
// unregistered or disabled, the anchor unarmed, no position device), until the watch settings or
// the configuration change.
boost::asio::awaitable<std::optional<std::chrono::milliseconds>> heartbeat_pass(PositionContext& ctx,
                                                                                HeartbeatState& state,
                                                                                const CloudHttpClient& http);

// Runs for the life of the run time; started second by the hub run.
boost::asio::awaitable<void> watch_heartbeat_loop(std::shared_ptr<PositionContext> ctx);

}  // namespace hub
