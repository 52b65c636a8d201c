#pragma once

// The rules of the router poll that need no network, lock or clock of their own: each router's
// interval and due test, its failure record with the back-off and the 45-second grace window, and
// the WAN traffic between two readings.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hub/core/config_records.hpp"

namespace hub {

// Stored 0 gives 120 s, 1 to 30 give 30 s, larger values stand.
std::uint64_t effective_poll_secs(std::uint32_t stored);

inline constexpr std::int64_t router_grace_ms = 45'000;

struct RouterCadence {
  std::uint32_t poll_secs = 0;       // as stored
  bool gps_source = false;           // GPS on, a device id, and not known to lack GPS
  std::uint64_t live_listeners = 0;  // live-position requests waiting now
  bool lease_live = false;           // a live-watch lease runs
  bool watched = false;              // the watch asks for a faster pace for the router's device
};

// A GPS source: 10 s while someone watches the live position, 30 s during a lease or while the
// watch is armed or the vessel under way. Any other router: at most 30 s during a lease.
std::chrono::seconds router_interval(const RouterCadence& cadence);

// Consecutive failed polls, and when the router is due again.
struct RouterFailure {
  std::uint32_t failures = 0;  // saturating
  std::optional<std::int64_t> firstFailAtMs;
  std::optional<std::int64_t> retryAtMs;
  bool held = false;  // the streak outlasted the grace window
  bool operator==(const RouterFailure&) const = default;
};

// Due with no poll yet, once the interval has passed since the last poll began, or once a retry
// time has come (which only ever brings a poll forward).
bool router_due(std::optional<std::int64_t> last_poll_ms, std::chrono::seconds interval, const RouterFailure* failure,
                std::int64_t now_ms);

enum class OutcomeKind { fine, failed, down };
enum class FailureVerdict { fine, grace, newly_held, still_held };

// 5 s doubling per failure, at most 60 s.
std::int64_t router_backoff_ms(std::uint32_t failures);

// Updates the record with one outcome (started at `t0`, ended at `t1`); `outage_ms` is the dish's
// outage duration of a down outcome. A dish already down 45 s or more is shown at once.
FailureVerdict update_router_failure(RouterFailure& record, OutcomeKind kind, std::optional<std::int64_t> outage_ms,
                                     std::int64_t t0, std::int64_t t1);

// Whole seconds since the streak began, 0 when negative.
std::int64_t failure_seconds(const RouterFailure& record, std::int64_t t1);

// Whole kB between two counter pairs; none when either counter went back (a modem restart).
std::optional<std::uint64_t> wan_delta_kb(std::uint64_t prev_tx, std::uint64_t prev_rx, std::uint64_t tx,
                                          std::uint64_t rx);

// One router's outcome in a poll pass; `router` is its position in the pass's router list.
struct RouterPollOutcome {
  std::size_t router = 0;
  std::optional<std::string> error;
};

struct RouterPassOutcome {
  std::string vendor;
  bool failed = false;
  bool operator==(const RouterPassOutcome&) const = default;
};

// The vendor and failed flag of each polled router, in pass order. An outcome that names no router
// of the list is left out.
std::vector<RouterPassOutcome> router_pass_outcomes(std::span<const RouterPollOutcome> outcomes,
                                                    std::span<const RouterConfig> routers);

}  // namespace hub
