#pragma once

// The rules of the hub endpoints that need no lock, no file and no clock of their own: the checks
// and changes of a settings request, the refresh coalescing and the watch lease.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hub/core/hub_config.hpp"
#include "hub/core/request_bodies.hpp"

namespace hub {

inline constexpr std::uint32_t default_nonce_ping_secs = 900;
inline constexpr std::uint32_t min_nonce_ping_secs = 60;
inline constexpr std::uint32_t max_nonce_ping_secs = 3600;
inline constexpr std::int64_t refresh_coalesce_ms = 5000;

// The first refusal of a settings request (heartbeat, then nonce ping, then name), or none.
std::optional<std::string> config_req_fault(const ConfigReq& req);

// Applies every given member to the stored configuration: the name and the sensor webhook secret
// trimmed, web_ui_disabled the opposite of webUiEnabled.
void apply_config_req(HubConfig& config, const ConfigReq& req);

// True when the refresh at `now_ms` goes ahead (and is stored), false when it is coalesced with
// one accepted less than 5000 ms before.
bool accept_refresh(std::atomic<std::int64_t>& last_refresh_ms, std::int64_t now_ms);

// A watch body that counts as none: empty, or only space, tab, line feed and carriage return.
bool is_blank_body(std::string_view body);

// The lease length: leaseSec when finite (else 120 s), held to 30..300 s, in milliseconds.
std::int64_t watch_lease_ms(std::optional<double> lease_sec);

struct LeaseRaise {
  std::int64_t before = 0;
  std::int64_t after = 0;
};

// Moves the lease end forward to `until_ms` when that is later; it never moves back.
LeaseRaise raise_watch_lease(std::atomic<std::int64_t>& lease_until_ms, std::int64_t until_ms);

}  // namespace hub
