/*
 * Checks and applies hub settings requests, and decides on refreshes and watch leases through
 * atomics that the caller owns. config_req_fault only reads the request and apply_config_req does
 * not check it again, so a caller has to run the check first and apply only when it returns
 * nullopt. The refresh and lease functions take their times as arguments and settle races by
 * compare-and-swap.
 */
#include "hub/api/hub_endpoint_rules.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "hub/core/text.hpp"
#include "hub/net/url_target.hpp"

namespace hub {

std::optional<std::string> config_req_fault(const ConfigReq& req) {
  if (req.heartbeatSecs && *req.heartbeatSecs < min_heartbeat_secs) {
    return fmt::format("heartbeatSecs must be at least {}", min_heartbeat_secs);
  }
  // Zero skips the range test because it selects the default; 59 and 3601 are refused, 60 and 3600
  // pass.
  if (const auto n = req.noncePingSecs; n && *n != 0 && (*n < min_nonce_ping_secs || *n > max_nonce_ping_secs)) {
    return fmt::format("noncePingSecs must be 0 (use the default {}) or between {} and {}", default_nonce_ping_secs,
                       min_nonce_ping_secs, max_nonce_ping_secs);
  }
  if (req.name && trim_unicode(*req.name).empty()) return std::string("name must not be empty");
  if (req.linktapHost) {
    const auto host = trim_unicode(*req.linktapHost);
    // An empty host passes, since that is how a request clears the gateway address.
    if (!host.empty() && !is_lan_host_text(host)) {
      return std::string("linktapHost must be a host name or IPv4 address with an optional :port");
    }
  }
  return std::nullopt;
}

void apply_config_req(HubConfig& config, const ConfigReq& req) {
  if (req.name) config.name = std::string(trim_unicode(*req.name));
  if (req.heartbeatSecs) config.heartbeat_secs = *req.heartbeatSecs;
  if (req.noncePingSecs) config.nonce_ping_secs = *req.noncePingSecs;
  if (req.enabled) config.enabled = *req.enabled;
  if (req.webUiEnabled) config.web_ui_disabled = !*req.webUiEnabled;
  if (req.shellySecret) config.shelly_secret = std::string(trim_unicode(*req.shellySecret));
  if (req.linktapHost) {
    std::string host(trim_unicode(*req.linktapHost));
    // Another gateway's id and valves are not this one's: the gateway is asked for its own.
    if (host != config.linktap.host) {
      config.linktap.gwId.clear();
      config.linktap.devIds.clear();
    }
    // Overwritten last, because the comparison above needs the old host.
    config.linktap.host = std::move(host);
  }
}

bool accept_refresh(std::atomic<std::int64_t>& last_refresh_ms, std::int64_t now_ms) {
  std::int64_t last = last_refresh_ms.load();
  for (;;) {
    // Wrapping difference: a clock set far back must not overflow the test.
    const auto since = static_cast<std::int64_t>(static_cast<std::uint64_t>(now_ms) - static_cast<std::uint64_t>(last));
    if (last > 0 && since < refresh_coalesce_ms) return false;
    // A failed exchange reloads last, so a caller that lost the race is tested again against the
    // winner's time.
    if (last_refresh_ms.compare_exchange_weak(last, now_ms)) return true;
  }
}

bool is_blank_body(std::string_view body) {
  return body.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

std::int64_t watch_lease_ms(std::optional<double> lease_sec) {
  // NaN has to go before the clamp: it would pass through min and max, and casting it to an
  // integer is undefined.
  double secs = lease_sec && std::isfinite(*lease_sec) ? *lease_sec : 120.0;
  secs = std::min(std::max(secs, 30.0), 300.0);
  return static_cast<std::int64_t>(secs * 1000.0);
}

LeaseRaise raise_watch_lease(std::atomic<std::int64_t>& lease_until_ms, std::int64_t until_ms) {
  std::int64_t before = lease_until_ms.load();
  while (until_ms > before) {
    if (lease_until_ms.compare_exchange_weak(before, until_ms)) return {before, until_ms};
  }
  // Equal members tell the caller that the lease did not move.
  return {before, before};
}

}  // namespace hub
