#pragma once

// The hub's shared state for one run, built once and shared by reference count between the
// routes and every task. Each member sits behind exactly the lock its comment names; the
// configuration itself is not cached here (every reader loads hub.json again).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hub/cloud/cloud_hooks.hpp"
#include "hub/cloud/cloud_http.hpp"
#include "hub/cloud/report_item.hpp"
#include "hub/core/async_sync.hpp"
#include "hub/core/config_records.hpp"
#include "hub/core/live_state.hpp"
#include "hub/core/web_bundle.hpp"
#include "hub/position/nmea_discovery_runs.hpp"
#include "hub/routers/router_reading.hpp"
#include "hub/valves/sensor_events.hpp"
#include "hub/valves/sensor_job_status.hpp"
#include "hub/valves/valve_records.hpp"
#include "hub/valves/valve_state.hpp"

namespace hub {

// Why the member-key sync should fetch the keys; 255 when nothing is pending.
enum class KeySyncReason : std::uint8_t {
  boot = 0,
  signature_changed = 1,
  unknown_key = 2,
  daily_refresh = 3,
  none = 255,
};

// The texts the member-key sync names its reasons by.
std::string_view key_sync_reason_text(KeySyncReason reason);

struct KeySyncState {
  std::optional<std::string> signature;            // 64 lower-case hex digits, else none
  std::optional<std::string> announced_signature;  // what the cloud announced when it differed
  std::int64_t last_sync_ms = 0;
  std::int64_t next_attempt_ms = 0;              // 0: at once
  std::int64_t last_unknown_key_refresh_ms = 0;  // 0: never
  std::uint32_t consecutive_failures = 0;
  KeySyncReason pending = KeySyncReason::boot;
};

// The wall clock in Unix milliseconds (0 before 1970); injected so that tests set the time.
using WallClock = std::function<std::int64_t()>;
std::int64_t system_wall_ms();

// A signature is kept only as exactly 64 characters of 0-9 and a-f.
std::optional<std::string> checked_keys_signature(std::string_view signature);

struct HubContext {
  // Fixed after the build.
  std::filesystem::path state_base;
  std::string api_base;
  std::string boot_id;  // 16 lower-case hex digits from a random version-4 UUID
  std::chrono::steady_clock::time_point started_at;
  CloudHttpClient http;
  WallClock wall_now = system_wall_ms;
  WatchSignal valve_state_changed;  // bumped when a valve's state changes
  WatchSignal position_changed;     // bumped for every recorded position fix
  CloudLinkHooks cloud_hooks;       // set with the context, before any task starts

  // Wake-ups of the long-lived tasks (notify-one, one stored permit), and the relay's kick
  // (notify-all, nothing stored).
  Notify checkin_wake;
  Notify key_sync_wake;
  Notify linktap_wake;
  Notify gps_wake;
  Notify router_wake;
  Notify sensor_jobs_wake;
  NotifyAll relay_kick;

  // Behind async locks. The member keys and the key-sync state are never held together.
  AsyncRwLocked<std::vector<MemberKey>> member_keys;
  AsyncMutexed<KeySyncState> key_sync;
  AsyncMutex config_lock;  // held by every writer of hub.json across load, change and save
  AsyncRwLocked<std::optional<InstalledWebApp>> web_version;
  AsyncRwLocked<std::optional<std::string>> update_available;
  AsyncRwLocked<std::optional<bool>> cloud_auto_update;
  AsyncMutexed<std::optional<LinkTapState>> valve_state;                   // built by the LinkTap supervision
  AsyncMutexed<std::map<std::string, CloseRecord>> close_records;          // by normalized valve id
  AsyncRwLocked<std::map<std::string, RouterReading>> router_readings;     // by router id
  AsyncRwLocked<std::map<std::string, SensorJobStatus>> live_sensor_jobs;  // by lower-case sensor id
  AsyncMutexed<std::set<std::string>> handled_command_ids;                 // cloud commands carried out in this run
  AsyncMutexed<std::vector<std::string>> pending_acks;
  AsyncMutexed<std::deque<ReportItem>> report_backlog;  // at most report_backlog_cap
  AsyncMutex report_send_lock;
  AsyncMutexed<std::optional<PendingReportBatch>> report_send_state;
  AsyncMutexed<std::deque<QueuedSensorEvent>> sensor_forward_queue;  // at most sensor_forward_cap
  AsyncMutex sensor_forward_lock;
  AsyncMutexed<LiveState> live;
  NmeaDiscoveryRuns nmea_discovery;  // one discovery at a time, behind its own mutex

  // Atomics.
  std::atomic<std::uint32_t> nonce_ping_secs{0};
  std::atomic<bool> web_ui_disabled{false};
  std::atomic<std::int64_t> checkin_requested_ms{0};
  std::atomic<std::uint64_t> relay_generation{0};
  std::atomic<std::int64_t> watch_lease_until_ms{0};
  std::atomic<std::int64_t> last_refresh_ms{0};
  std::atomic<std::int64_t> last_checkin_ms{0};
  std::atomic<std::int64_t> last_cloud_contact_ms{0};
  std::atomic<std::uint64_t> report_seq{1};
  std::atomic<std::uint64_t> live_listeners{0};
  std::atomic<std::uint64_t> gps_wake_requests{0};  // bumped by wake_gps_poll before it notifies
  std::atomic<bool> cloud_reads_heard_ago{false};
};

inline constexpr std::size_t report_backlog_cap = 240;
inline constexpr std::size_t sensor_forward_cap = 300;

// Builds the context from hub.json under `base` (defaults when it is absent or damaged). Stops
// the hub when the system's random source fails.
std::shared_ptr<HubContext> build_hub_context(const std::filesystem::path& base, std::string api_base);

// 16 lower-case hex digits: the start of a new random version-4 UUID.
std::string new_boot_id();

// The report items the backlog keeps over every other: the anchor watch's alarms and every
// alarm-like event (flood, leak, alarm).
bool is_report_alarm(std::string_view event);

// Appends `item`; above `cap` drops the oldest item that is not an alarm (the oldest of all when
// every one is), as often as needed; how many were dropped.
std::size_t push_report_sample(std::deque<ReportItem>& queue, ReportItem item, std::size_t cap);

// Appends `entry`; above `cap` drops the oldest entry that is not an alarm (the oldest of all when
// every one is) and returns it.
std::optional<QueuedSensorEvent> push_flood_event(std::deque<QueuedSensorEvent>& queue, QueuedSensorEvent entry,
                                                  std::size_t cap);

// Stores the time and wakes the check-in.
void request_checkin(HubContext& ctx);

// Wakes the position poll for a change it must act on (a new source, a watch lease, new watch
// settings), which ends even a failing source's back-off. A live-position waiter notifies
// `gps_wake` alone: that shortens the normal pause only.
void wake_gps_poll(HubContext& ctx);

}  // namespace hub
