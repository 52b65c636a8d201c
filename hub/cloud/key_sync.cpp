/*
 * Brings the hub's member keys in line with the cloud's list and keeps them so. sync_member_keys
 * loops: a pass takes a due reason from the shared KeySyncState, fetches with the last signature
 * as a condition, records the result in that state and then hands the keys to keep_member_keys for
 * memory and the configuration file. A failed fetch sets a retry time and leaves the previous keys
 * in force. The count of clears is read before the fetch and compared again under the locks, so
 * keys fetched for a hub cleared meanwhile are dropped.
 */
#include "hub/cloud/key_sync.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/sha256.hpp"
#include "hub/cloud/cloud_context.hpp"
#include "hub/cloud/cloud_http.hpp"
#include "hub/cloud/relay_rules.hpp"
#include "hub/core/async_sync.hpp"
#include "hub/core/config_changes.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/json_record.hpp"
#include "hub/core/request_bodies.hpp"

namespace hub {

// The boot reason asks for a fetch at the start, while the daily refresh counts from now. A stored
// signature that fails the check is left out, so the first request is unconditional and brings the
// full list.
KeySyncState member_keys_state(const std::optional<std::string>& signature, std::int64_t now_ms) {
  KeySyncState state;
  if (signature) state.signature = checked_keys_signature(*signature);
  state.last_sync_ms = now_ms;
  state.pending = KeySyncReason::boot;
  return state;
}

// One "hash role" line for each key that counts, sorted, then hashed as a whole. Sorting makes the
// result independent of the order in which the cloud lists the keys; a changed role changes it as
// much as a changed key does.
std::string member_keys_signature(std::span<const MemberKey> keys) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const auto& key : keys) {
    if (key_counts_for_signature(key)) lines.emplace_back(common::sha256_hex(key.key), key.role);
  }
  std::sort(lines.begin(), lines.end());
  std::string signed_text;
  for (const auto& [hash, role] : lines) signed_text += hash + " " + role + "\n";
  return common::sha256_hex(signed_text);
}

std::optional<std::string> read_keys_sig(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto found = answer.find("keysSig");
  if (found == answer.end() || !found->is_string()) return std::nullopt;
  return checked_keys_signature(found->get_ref<const std::string&>());
}

// Strips blanks, weak marks and quotes from an ETag: W/"abc" becomes abc, which must then pass the
// signature check. A byte outside tab and printable ASCII rejects the whole value.
std::optional<std::string> entity_tag_signature(std::optional<std::string_view> etag) {
  if (!etag) return std::nullopt;
  for (unsigned char c : *etag) {
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return std::nullopt;
  }
  std::string_view tag = *etag;
  while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
  while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
  while (tag.starts_with("W/")) tag.remove_prefix(2);
  while (!tag.empty() && tag.front() == '"') tag.remove_prefix(1);
  while (!tag.empty() && tag.back() == '"') tag.remove_suffix(1);
  return checked_keys_signature(tag);
}

namespace {

// Ends a sync: besides storing the signature it clears the pending reason, the announcement and
// the retry wait, so the daily period starts anew.
std::string store_signature(KeySyncState& state, std::string chosen, std::int64_t now_ms) {
  state.signature = chosen;
  state.pending = KeySyncReason::none;
  state.announced_signature.reset();
  state.last_sync_ms = now_ms;
  state.consecutive_failures = 0;
  state.next_attempt_ms = 0;
  return chosen;
}

}  // namespace

// Prefers the cloud's own word for the list: the ETag, then the announced signature, and the
// computed one last. If the computed one were stored while the cloud announces another,
// keys_sig_differs would ask for a new fetch at the next announcement.
std::string store_synced_keys(KeySyncState& state, const std::optional<std::string>& entity_tag,
                              const std::string& computed, std::int64_t now_ms) {
  std::string chosen = computed;
  if (entity_tag && checked_keys_signature(*entity_tag)) {
    chosen = *entity_tag;
  } else if (state.announced_signature) {
    chosen = *state.announced_signature;
  }
  return store_signature(state, std::move(chosen), now_ms);
}

// Pushed keys come without an entity tag, so the computed signature is stored, and an earlier
// announcement is dropped rather than used.
std::string store_pushed_keys(KeySyncState& state, const std::string& computed, std::int64_t now_ms) {
  return store_signature(state, computed, now_ms);
}

std::optional<KeySyncReason> due_key_sync_reason(const KeySyncState& state, std::int64_t now_ms) {
  if (now_ms >= state.next_attempt_ms && state.pending != KeySyncReason::none) return state.pending;
  if (now_ms - state.last_sync_ms >= daily_key_refresh_ms) return KeySyncReason::daily_refresh;
  return std::nullopt;
}

// An equal signature proves the keys current, so it counts as a sync and puts off the daily
// refresh. A different one is remembered for store_synced_keys, and a reason already pending, such
// as boot, is kept. A hub without a signature differs from any valid one.
void keys_sig_differs(KeySyncState& state, const std::optional<std::string>& announced, std::int64_t now_ms) {
  const auto checked = announced ? checked_keys_signature(*announced) : std::nullopt;
  if (!checked) return;
  if (state.signature == checked) {
    state.last_sync_ms = now_ms;
    return;
  }
  state.announced_signature = checked;
  if (state.pending == KeySyncReason::none) state.pending = KeySyncReason::signature_changed;
}

bool key_sync_due(const KeySyncState& state, std::int64_t now_ms) {
  if (now_ms < state.next_attempt_ms) return false;
  return state.pending != KeySyncReason::none || now_ms - state.last_sync_ms >= daily_key_refresh_ms;
}

// A due time already past gives the shortest wait, not a negative one: with a reason pending and
// next_attempt_ms at 0, the difference is far below zero and is raised to key_sync_period.
std::chrono::milliseconds key_sync_wait(const KeySyncState& state, std::int64_t now_ms) {
  std::int64_t due = state.last_sync_ms + daily_key_refresh_ms;
  if (state.pending != KeySyncReason::none) due = std::min(due, state.next_attempt_ms);
  const std::int64_t least = std::chrono::milliseconds(key_sync_period).count();
  const std::int64_t most = std::chrono::milliseconds(key_sync_longest_wait).count();
  return std::chrono::milliseconds(std::clamp(due - now_ms, least, most));
}

// The wait doubles with each failure in a row: the base after the first, twice the base after the
// second, four times after the third, up to the maximum. Capping the shift at 20 keeps it in
// range, and the counter stops at its top value, since wrapping round would bring back the short
// waits.
std::uint64_t note_key_sync_failure(KeySyncState& state, std::int64_t now_ms) {
  if (state.consecutive_failures != UINT32_MAX) ++state.consecutive_failures;
  const std::uint32_t k = std::min<std::uint32_t>(state.consecutive_failures - 1, 20);
  const std::uint64_t wait = std::min<std::uint64_t>(key_sync_retry_base_secs << k, key_sync_retry_max_secs);
  state.next_attempt_ms = now_ms + static_cast<std::int64_t>(wait) * 1000;
  return wait;
}

// Puts the keys in force in memory first, then saves them. False means that the hub was cleared
// meanwhile; a failed save is only logged, and the keys stay in use. persist_failure is a format
// string with one place for the error.
boost::asio::awaitable<bool> keep_member_keys(CloudContext& ctx, std::uint64_t clears_seen, std::vector<MemberKey> keys,
                                              std::string signature, std::string_view persist_failure) {
  // Checked under each lock: a clear raises the count under the configuration lock before it takes
  // the member keys' lock, so either it sees these keys and empties them, or they see the clear.
  {
    auto held = co_await ctx.member_keys.write();
    if (ctx.hub_clears.load() != clears_seen) co_return false;
    *held = keys;
  }
  auto config_guard = co_await ctx.config_lock.lock();
  if (ctx.hub_clears.load() != clears_seen) co_return false;
  // Read afresh under the configuration lock, so that settings saved during the fetch are not
  // overwritten with older ones.
  HubConfig config = load_hub_config(ctx.state_base);
  config.member_keys = std::move(keys);
  config.member_keys_sig = std::move(signature);
  if (auto saved = save_hub_config(ctx.state_base, config); !saved) {
    log_line(fmt::format(fmt::runtime(persist_failure), saved.error()));
  }
  co_return true;
}

namespace {

// With unchanged set, keys is empty and means "keep what you have", so unchanged has to be tested
// before the keys are used.
struct Fetched {
  bool unchanged = false;
  std::optional<std::string> entity_tag;
  std::vector<MemberKey> keys;
};

boost::asio::awaitable<std::expected<Fetched, std::string>> fetch_member_keys(const CloudHttpClient& client,
                                                                              CloudContext& ctx,
                                                                              const HubConfig& config) {
  auto url = cloud_call_url(ctx.api_base, "/api/hub/keys", config);
  if (!url) co_return std::unexpected(url.error());
  std::optional<std::string> signature;
  {
    auto state = co_await ctx.key_sync.lock();
    // Copied out so that the lock is not held during the request.
    signature = state->signature;
  }
  CloudHttpRequest request;
  request.url = std::move(*url);
  if (signature && checked_keys_signature(*signature))
    request.headers.emplace_back("If-None-Match", "\"" + *signature + "\"");
  auto answer = co_await client.send(std::move(request));
  if (!answer) co_return std::unexpected(answer.error());
  // Tested before the 2xx range, which would turn this answer into a failure.
  if (answer->status == 304) co_return Fetched{.unchanged = true, .entity_tag = std::nullopt, .keys = {}};
  if (answer->status < 200 || answer->status > 299) co_return std::unexpected(fmt::format("HTTP {}", answer->status));
  auto body = parse_json_body<KeysResp>(answer->body);
  if (!body) co_return std::unexpected(fmt::format("the member keys could not be read: {}", body.error()));
  // Too long a list is refused whole rather than cut, so the previous keys stay in force.
  if (body->keys.size() > max_member_keys) {
    co_return std::unexpected(
        fmt::format("the answer holds {} member keys, more than {}", body->keys.size(), max_member_keys));
  }
  co_return Fetched{
      .unchanged = false, .entity_tag = entity_tag_signature(answer->header("ETag")), .keys = std::move(body->keys)};
}

// One look for a due reason and, with one, one fetch.
boost::asio::awaitable<void> key_sync_pass(const CloudHttpClient& client, CloudContext& ctx) {
  std::optional<KeySyncReason> reason;
  {
    auto state = co_await ctx.key_sync.lock();
    reason = due_key_sync_reason(*state, ctx.wall_now());
  }
  if (!reason) co_return;
  // Before the configuration is read: keys fetched for a hub cleared meanwhile are not kept.
  const std::uint64_t clears = ctx.hub_clears.load();
  const HubConfig config = load_hub_config(ctx.state_base);
  // Unregistered: the reason stays pending until a token is stored.
  if (config.token.empty()) co_return;

  auto fetched = co_await fetch_member_keys(client, ctx, config);
  // Taken after the fetch, so the time a slow request used up does not shorten the retry wait.
  const std::int64_t now = ctx.wall_now();
  if (!fetched) {
    std::uint64_t wait = 0;
    {
      auto state = co_await ctx.key_sync.lock();
      wait = note_key_sync_failure(*state, now);
    }
    log_line(fmt::format("hub: key sync failed (keeping previous keys, retrying in {}s): {}", wait,
                         redact_secret(fetched.error(), config.token)));
    co_return;
  }
  if (fetched->unchanged) {
    {
      auto state = co_await ctx.key_sync.lock();
      // Without this check a cleared hub would be marked as synced by an answer meant for its
      // earlier registration.
      if (ctx.hub_clears.load() != clears) co_return;
      state->pending = KeySyncReason::none;
      state->announced_signature.reset();
      state->last_sync_ms = now;
      state->consecutive_failures = 0;
      state->next_attempt_ms = 0;
    }
    log_line(fmt::format("hub: key sync ({}) - unchanged", key_sync_reason_text(*reason)));
    co_return;
  }
  // The count and the signature are taken now because the keys are moved away below.
  const std::size_t count = fetched->keys.size();
  const std::string computed = member_keys_signature(fetched->keys);
  std::string chosen;
  {
    auto state = co_await ctx.key_sync.lock();
    if (ctx.hub_clears.load() != clears) co_return;
    chosen = store_synced_keys(*state, fetched->entity_tag, computed, now);
  }
  const bool kept = co_await keep_member_keys(ctx, clears, std::move(fetched->keys), std::move(chosen),
                                              "hub: could not persist member keys: {}");
  if (!kept) co_return;
  log_line(fmt::format("hub: key sync ({}) - {} member key(s)", key_sync_reason_text(*reason), count));
}

}  // namespace

boost::asio::awaitable<void> sync_member_keys(std::shared_ptr<CloudContext> ctx) {
  auto client = make_cloud_http_client(std::chrono::seconds(20));
  // Without a client the task ends, and nothing here tries again until it is started anew.
  if (!client) {
    log_line(fmt::format("hub: no member-key sync in this run: {}", client.error()));
    co_return;
  }
  for (;;) {
    // Before the pass reads the configuration: a token stored meanwhile ends the wait below.
    auto config_seen = ctx->config_changed.subscribe();
    co_await key_sync_pass(*client, *ctx);
    if (load_hub_config(ctx->state_base).token.empty()) {
      // Nothing can be fetched before the hub has a token: its reasons wait for one.
      co_await wait_for_config_change(config_seen, ctx->key_sync_wake);
      continue;
    }
    std::chrono::milliseconds wait{};
    {
      auto state = co_await ctx->key_sync.lock();
      wait = key_sync_wait(*state, ctx->wall_now());
    }
    co_await sleep_or_wake_for(wait, ctx->key_sync_wake);
  }
}

// Keys with an empty text or a role outside this list do not affect the signature, though
// keep_member_keys stores them like the others.
bool key_counts_for_signature(const MemberKey& key) {
  if (key.key.empty()) return false;
  const auto& r = key.role;
  return r == "owner" || r == "admin" || r == "coowner" || r == "control" || r == "monitor" || r == "monitor_quiet";
}

}  // namespace hub
