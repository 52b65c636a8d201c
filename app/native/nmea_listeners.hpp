#pragma once

// NMEA listeners: each streams one NMEA 0183 feed on the LAN to the page as "nmea-data" events
// for as long as the page wants it. A listener is one plain thread that keeps a UDP listen or a
// TCP connection open, starts over after every failure and ends only when its stop flag is set.
// The process-wide registry maps the page's listener ids to those flags. Any sender on the LAN can
// reach a UDP listener, so its datagrams are joined into at most one event per short tick, with a
// bound on what one event carries: the excess is dropped (and said so once in the log) rather than
// queued for the window.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "app/base/native_call.hpp"

namespace app::native {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

struct NmeaListenerSettings {
  AppHandlePtr app;  // only to emit events
  std::string id;
  std::string host;
  std::uint16_t port = 0;
  std::string protocol;  // exactly "udp" listens; anything else connects over TCP
};

// How long a listener waits: the back-off is five steps, the flag tested before each. A UDP
// listener sends what arrived within one tick as one event of at most `tick_bytes`, by the clock
// `now`.
struct NmeaListenerTiming {
  std::chrono::milliseconds connect_limit{3000};
  std::chrono::milliseconds read_limit{1000};
  std::chrono::milliseconds backoff_step{1000};
  int backoff_steps = 5;
  std::chrono::milliseconds tick{100};
  std::size_t tick_bytes = 8'192;
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

// With `start`, registers a fresh flag under the id (setting the flag of the listener it
// replaces) and answers it; without, removes the id and answers its flag, if any. Nothing when
// the registry has become unusable.
StopFlag nmea_listener_registry(const std::string& id, bool start);

// Registers the id and starts its listener thread, detached; does not wait for the feed.
std::expected<void, std::string> spawn_nmea_listener(NmeaListenerSettings settings, NmeaListenerTiming timing = {});

// The thread's body: attempts, events and back-off until the flag is set.
void nmea_listener(const NmeaListenerSettings& settings, const std::atomic<bool>& stop,
                   const NmeaListenerTiming& timing = {});

// The commands, run inline: they answer null (or "listener registry unavailable").
Answer start_nmea_listener(const NativeCall& call);
Answer stop_nmea_listener(const NativeCall& call);

}  // namespace app::native
