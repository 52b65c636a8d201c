#pragma once

// The member-key sync: fetches the vessel's member keys from the cloud when a reason is due (the
// start, a signature the cloud announced, an unknown key at the LAN door, a day gone by), and the
// key signature by which hub and cloud see cheaply whether they hold the same list.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json_fwd.hpp>

#include "hub/core/config_records.hpp"

namespace hub {

struct CloudContext;
struct KeySyncState;
enum class KeySyncReason : std::uint8_t;

inline constexpr auto key_sync_period = std::chrono::seconds(60);  // the least between two looks for a due reason
// The most the task sleeps without a look: the wall clock a wait is worked out by may jump.
inline constexpr auto key_sync_longest_wait = std::chrono::hours(1);
inline constexpr std::int64_t daily_key_refresh_ms = 86'400'000;
inline constexpr std::uint64_t key_sync_retry_base_secs = 60;
inline constexpr std::uint64_t key_sync_retry_max_secs = 1800;

// A fresh key-sync state: the signature kept only in its checked form, `now_ms` as the last sync,
// nothing announced, no failures, no refresh yet, and the boot reason pending.
KeySyncState member_keys_state(const std::optional<std::string>& signature, std::int64_t now_ms);

// SHA-256 over the sorted lines "<sha256 of key> <role>\n" of the keys that count (a non-empty key
// with a known role); the order of the list does not matter and no key text is signed.
std::string member_keys_signature(std::span<const MemberKey> keys);

// The check-in answer's "keysSig" when it is a string of 64 lower-case hex digits; else none.
std::optional<std::string> read_keys_sig(const nlohmann::json& answer);

// Records the signature a check-in answer announced: the held one again confirms the keys (the
// last sync becomes now); another is kept as announced and makes the "signature changed" reason
// pending unless a reason already is. None, or a text not of 64 lower-case hex digits, changes
// nothing.
void keys_sig_differs(KeySyncState& state, const std::optional<std::string>& announced, std::int64_t now_ms);

// Whether a sync should run now: its retry time has come and a reason is pending or the last sync
// is a day old.
bool key_sync_due(const KeySyncState& state, std::int64_t now_ms);

// How long the task may sleep before a sync can be due: until a pending reason's retry time or
// the daily refresh, whichever comes first, but never less than key_sync_period nor more than
// key_sync_longest_wait. A reason raised meanwhile wakes the task.
std::chrono::milliseconds key_sync_wait(const KeySyncState& state, std::int64_t now_ms);

// The signature an ETag header carries (weak marker and quotes removed), or none.
std::optional<std::string> entity_tag_signature(std::optional<std::string_view> etag);

// Marks a successful fetch: stores the entity tag's signature, else the announced one, else the
// computed one, clears what was pending and the failures; returns the stored signature.
std::string store_synced_keys(KeySyncState& state, const std::optional<std::string>& entity_tag,
                              const std::string& computed, std::int64_t now_ms);
// The same for keys the cloud pushed: the computed signature is always the one stored.
std::string store_pushed_keys(KeySyncState& state, const std::string& computed, std::int64_t now_ms);

// The reason to fetch now, if any: the pending one once its retry time has come, else the daily
// refresh a day after the last sync.
std::optional<KeySyncReason> due_key_sync_reason(const KeySyncState& state, std::int64_t now_ms);

// Counts one more failure and sets the next attempt; the wait in seconds (60, 120, … 1800).
std::uint64_t note_key_sync_failure(KeySyncState& state, std::int64_t now_ms);

// Replaces the member keys in memory and in hub.json (with `signature`), one lock at a time. A
// failed save is logged with `persist_failure` ("{}" stands for the reason); the keys stay in
// memory either way. `clears_seen` is the context's hub_clears when the keys' road began: once the
// hub has been cleared since, nothing is kept (false).
boost::asio::awaitable<bool> keep_member_keys(CloudContext& ctx, std::uint64_t clears_seen, std::vector<MemberKey> keys,
                                              std::string signature, std::string_view persist_failure);

// Runs for the life of the run time; started once by the hub run.
boost::asio::awaitable<void> sync_member_keys(std::shared_ptr<CloudContext> ctx);

// The keys the member-key signature counts: a non-empty key with one of the six known roles.
bool key_counts_for_signature(const MemberKey& key);

}  // namespace hub
