/*
 * Finds the member behind a request's key and sorts roles into four nested groups. A request's key
 * is read from its headers, then compared with the stored keys under a read guard. A non-empty key
 * that matches none goes on to the sync state, where one refresh per interval is let through and
 * the sync task's signal is raised. The caller gets no member either way, so a refresh helps only
 * later requests.
 */
#include "hub/api/member_keys.hpp"

#include <array>

#include "hub/core/hub_log.hpp"
#include "hub/state/hub_context.hpp"

namespace hub {
namespace {

bool role_in(std::string_view role, std::span<const std::string_view> allowed) {
  for (std::string_view r : allowed) {
    if (role == r) return true;
  }
  return false;
}

}  // namespace

std::string presented_member_key(const HttpHeaders& headers) {
  const std::string_view* value = headers.find("x-ovik-key");
  if (value == nullptr) return {};
  for (unsigned char c : *value) {
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return {};
  }
  return std::string(*value);
}

std::optional<MemberIdentity> match_member_key(std::span<const MemberKey> keys, std::string_view presented) {
  if (presented.empty()) return std::nullopt;
  const MemberKey* found = nullptr;
  for (const MemberKey& entry : keys) {
    // This skip also keeps `entry.key[i]` in range below, as both texts then have the same length.
    if (entry.key.size() != presented.size()) continue;
    // Differences are folded over the whole key: no exit at the first one.
    volatile unsigned char diff = 0;
    for (std::size_t i = 0; i < presented.size(); ++i) {
      diff = static_cast<unsigned char>(
          diff | (static_cast<unsigned char>(entry.key[i]) ^ static_cast<unsigned char>(presented[i])));
    }
    if (diff == 0) found = &entry;
  }
  if (found == nullptr) return std::nullopt;
  // Copies both texts, so the result stays valid once the caller has let go of the keys.
  return MemberIdentity{found->uid, found->role};
}

bool note_unknown_key(KeySyncState& state, std::int64_t now_ms) {
  const std::int64_t last = state.last_unknown_key_refresh_ms;
  // Zero stands for no refresh yet. With the last one at 100,000, a call at 159,999 is refused and
  // one at 160,000 passes. A clock set back gives a negative difference, which is refused too.
  if (last != 0 && now_ms - last < unknown_key_refresh_ms) return false;
  state.last_unknown_key_refresh_ms = now_ms;
  // A reason already pending stays, yet the call still counts as due.
  if (state.pending == KeySyncReason::none) state.pending = KeySyncReason::unknown_key;
  return true;
}

boost::asio::awaitable<std::optional<MemberIdentity>> authenticate_member_key(HubContext& ctx,
                                                                              const HttpHeaders& headers) {
  const std::string presented = presented_member_key(headers);
  std::optional<MemberIdentity> member;
  {
    // The guard ends with this block, so the keys are not held while the sync state is awaited.
    auto keys = co_await ctx.member_keys.read();
    member = match_member_key(*keys, presented);
  }
  if (member || presented.empty()) co_return member;

  bool due = false;
  {
    auto sync = co_await ctx.key_sync.lock();
    due = note_unknown_key(*sync, ctx.wall_now());
  }
  // The signal is raised after the lock's block has ended, so the woken side need not wait for
  // this coroutine to release it.
  if (due) {
    log_line("hub: an unknown key was presented - refreshing the member keys");
    ctx.key_sync_wake.notify_one();
  }
  co_return std::nullopt;
}

bool role_is_owner_or_coowner(std::string_view role) {
  static constexpr std::array<std::string_view, 2> roles = {"owner", "coowner"};
  return role_in(role, roles);
}

bool role_is_control_or_above(std::string_view role) {
  static constexpr std::array<std::string_view, 4> roles = {"owner", "admin", "coowner", "control"};
  return role_in(role, roles);
}

bool role_is_member(std::string_view role) {
  static constexpr std::array<std::string_view, 5> roles = {"owner", "admin", "coowner", "control", "monitor"};
  return role_in(role, roles);
}

bool role_is_viewer(std::string_view role) {
  static constexpr std::array<std::string_view, 6> roles = {"owner",   "admin",   "coowner",
                                                            "control", "monitor", "monitor_quiet"};
  return role_in(role, roles);
}

}  // namespace hub
