#pragma once

// The cloud link's share of the hub's shared state: the cloud client, the member keys and their
// sync, the report backlog and the relay's and check-in's marks. Each member sits behind exactly
// the lock its comment names.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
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
#include "hub/core/core_context.hpp"
#include "hub/core/web_bundle.hpp"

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

// A signature is kept only as exactly 64 characters of 0-9 and a-f.
std::optional<std::string> checked_keys_signature(std::string_view signature);

// Shared by reference count (build_hub_context makes it so): a task that outlives its starter holds
// its own reference, taken through the core context's.
struct CloudContext : CoreContext {
  // Fixed after the build.
  std::string api_base;
  CloudHttpClient http;
  CloudLinkHooks cloud_hooks;  // set with the context, before any task starts

  // Wake-ups of the cloud's tasks (notify-one, one stored permit), and the relay's kick
  // (notify-all, nothing stored).
  Notify checkin_wake;
  Notify key_sync_wake;
  NotifyAll relay_kick;

  // Behind async locks. The member keys and the key-sync state are never held together.
  AsyncRwLocked<std::vector<MemberKey>> member_keys;
  AsyncMutexed<KeySyncState> key_sync;
  AsyncRwLocked<std::optional<InstalledWebApp>> web_version;
  AsyncRwLocked<std::optional<std::string>> update_available;
  AsyncRwLocked<std::optional<bool>> cloud_auto_update;
  AsyncMutexed<std::set<std::string>> handled_command_ids;  // cloud commands carried out in this run
  AsyncMutexed<std::vector<std::string>> pending_acks;
  AsyncMutexed<std::deque<ReportItem>> report_backlog;  // at most report_backlog_cap
  AsyncMutex report_send_lock;
  AsyncMutexed<std::optional<PendingReportBatch>> report_send_state;

  // Atomics.
  std::atomic<std::uint32_t> nonce_ping_secs{0};
  std::atomic<std::int64_t> checkin_requested_ms{0};
  std::atomic<std::uint64_t> relay_generation{0};
  // The session the cloud said it holds no socket for. The kick stores nothing, so a session busy
  // with a call when it came finds the word here before it waits again.
  std::atomic<std::uint64_t> relay_dropped_generation{0};
  // Raised by POST clear while it holds config_lock, before it empties the member keys: keys that
  // a relay session or a key sync begun before it bring are not kept.
  std::atomic<std::uint64_t> hub_clears{0};
  std::atomic<std::int64_t> watch_lease_until_ms{0};
  std::atomic<std::int64_t> last_refresh_ms{0};
  std::atomic<std::int64_t> last_checkin_ms{0};
  std::atomic<std::int64_t> last_cloud_contact_ms{0};
  std::atomic<std::uint64_t> report_seq{1};
  std::atomic<bool> report_sender_started{false};  // a started sender run has not yet taken the lock
  std::atomic<bool> cloud_reads_heard_ago{false};
};

inline constexpr std::size_t report_backlog_cap = 240;

// Stores the time and wakes the check-in.
void request_checkin(CloudContext& ctx);

}  // namespace hub
