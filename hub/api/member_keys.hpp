#pragma once

// Who may call the keyed endpoints: the member-key check and the role gates.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "hub/api/http_server.hpp"
#include "hub/core/config_records.hpp"

namespace hub {

struct HubContext;
struct KeySyncState;

inline constexpr std::int64_t unknown_key_refresh_ms = 60'000;

struct MemberIdentity {
  std::string uid;
  std::string role;
  bool operator==(const MemberIdentity&) const = default;
};

// The key in the first x-ovik-key header; empty when absent or when it holds a byte that is
// neither visible ASCII nor a tab.
std::string presented_member_key(const HttpHeaders& headers);

// The member whose key equals `presented`, the last such entry winning. Every entry of the same
// length is compared over its whole length and the scan never stops early, so the time taken
// does not tell where a key differs. An empty key never matches.
std::optional<MemberIdentity> match_member_key(std::span<const MemberKey> keys, std::string_view presented);

// Records an unknown key presented at `now_ms`; true when a refresh is due (at most once per
// 60,000 ms), which also marks the unknown key as the pending sync reason when none is pending.
bool note_unknown_key(KeySyncState& state, std::int64_t now_ms);

// The member of the request's key, or none. An unknown non-empty key asks the member-key sync
// for a refresh (logged, at most once a minute).
boost::asio::awaitable<std::optional<MemberIdentity>> authenticate_member_key(HubContext& ctx,
                                                                              const HttpHeaders& headers);

bool role_is_owner_or_coowner(std::string_view role);
bool role_is_control_or_above(std::string_view role);
bool role_is_member(std::string_view role);
// A member who may look: the five roles above and "monitor_quiet" (a monitor without alerts).
bool role_is_viewer(std::string_view role);

}  // namespace hub
