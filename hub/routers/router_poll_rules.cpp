/*
 * Turns cadence flags, poll times and poll outcomes into decisions, using just the values passed
 * in. The interval from router_interval and the record written by update_router_failure meet again
 * in router_due, which reads the record's retryAtMs. The record is the one piece of state and
 * belongs to the caller, who must pass the same one for each outcome of a router, in time order.
 * Time sums go through span_ms and plus_ms, which clamp instead of overflowing.
 */
#include "hub/routers/router_poll_rules.hpp"

#include <algorithm>
#include <limits>

namespace hub {

namespace {

std::int64_t span_ms(std::int64_t from, std::int64_t to) {
  const auto span = static_cast<__int128>(to) - from;
  return static_cast<std::int64_t>(
      std::clamp<__int128>(span, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()));
}

// `delta` must not be the lowest int64, as its negation would overflow; the callers here pass
// 5,000 to 60,000.
std::int64_t plus_ms(std::int64_t at, std::int64_t delta) {
  return span_ms(-delta, at);  // at + delta, clamped
}

}  // namespace

std::uint64_t effective_poll_secs(std::uint32_t stored) {
  if (stored == 0) return 120;
  return stored < 30 ? 30 : stored;
}

std::chrono::seconds router_interval(const RouterCadence& cadence) {
  const auto base = std::chrono::seconds(effective_poll_secs(cadence.poll_secs));
  constexpr std::chrono::seconds watch_pace{30};
  // The base is at least 30 s, so returning the watch pace outright cannot slow a GPS router down.
  if (cadence.gps_source) {
    if (cadence.live_listeners > 0) return std::chrono::seconds(10);
    if (cadence.lease_live || cadence.watched) return watch_pace;
    return base;
  }
  return cadence.lease_live ? std::min(base, watch_pace) : base;
}

bool router_due(std::optional<std::int64_t> last_poll_ms, std::chrono::seconds interval, const RouterFailure* failure,
                std::int64_t now_ms) {
  if (!last_poll_ms) return true;
  if (span_ms(*last_poll_ms, now_ms) >= std::chrono::milliseconds(interval).count()) return true;
  return failure && failure->retryAtMs && now_ms >= *failure->retryAtMs;
}

std::int64_t router_backoff_ms(std::uint32_t failures) {
  // The cap of 16 keeps the shift defined for a saturated count: 3 failures give 5,000 << 2 =
  // 20,000, and 5 give 80,000, cut to 60,000.
  const std::uint32_t shift = std::min<std::uint32_t>(failures == 0 ? 0 : failures - 1, 16);
  return std::min<std::int64_t>(std::int64_t{5'000} << shift, 60'000);
}

FailureVerdict update_router_failure(RouterFailure& record, OutcomeKind kind, std::optional<std::int64_t> outage_ms,
                                     std::int64_t t0, std::int64_t t1) {
  if (kind == OutcomeKind::fine) {
    record = RouterFailure{};
    return FailureVerdict::fine;
  }
  // Stops at the top: a wrap to 0 would restart the back-off.
  if (record.failures < std::numeric_limits<std::uint32_t>::max()) ++record.failures;
  if (!record.firstFailAtMs) record.firstFailAtMs = t0;
  const std::int64_t retry = plus_ms(t1, router_backoff_ms(record.failures));
  if (record.held) {
    record.retryAtMs = retry;
    return FailureVerdict::still_held;
  }
  const std::int64_t streak = span_ms(*record.firstFailAtMs, t1);
  bool hidden = false;
  // A first down outcome is judged by the dish's outage alone; later ones stay hidden while both
  // the outage and the streak are under 45 s.
  if (kind == OutcomeKind::down && outage_ms) {
    hidden =
        record.failures <= 1 ? *outage_ms < router_grace_ms : streak < router_grace_ms && *outage_ms < router_grace_ms;
  } else {
    hidden = record.failures < 2 || streak <= router_grace_ms - 1;
  }
  if (hidden) {
    // Brings the retry back to the window's end, so a long back-off cannot delay the held verdict,
    // but not before the poll's own end.
    record.retryAtMs = std::max(std::min(retry, plus_ms(*record.firstFailAtMs, router_grace_ms)), t1);
    return FailureVerdict::grace;
  }
  record.held = true;
  record.retryAtMs = retry;
  return FailureVerdict::newly_held;
}

std::int64_t failure_seconds(const RouterFailure& record, std::int64_t t1) {
  if (!record.firstFailAtMs) return 0;
  const auto span = span_ms(*record.firstFailAtMs, t1);
  return span <= 0 ? 0 : span / 1000;
}

std::optional<std::uint64_t> wan_delta_kb(std::uint64_t prev_tx, std::uint64_t prev_rx, std::uint64_t tx,
                                          std::uint64_t rx) {
  if (tx < prev_tx || rx < prev_rx) return std::nullopt;
  // Summed wide: counters near the top of their range neither wrap nor give a huge delta.
  const auto now = static_cast<unsigned __int128>(tx) + rx;
  const auto before = static_cast<unsigned __int128>(prev_tx) + prev_rx;
  // The shift divides by 1,024 and drops the remainder; even two full counters fit the result.
  return static_cast<std::uint64_t>((now - before) >> 10);
}

std::vector<RouterPassOutcome> router_pass_outcomes(std::span<const RouterPollOutcome> outcomes,
                                                    std::span<const RouterConfig> routers) {
  std::vector<RouterPassOutcome> out;
  out.reserve(outcomes.size());
  for (const auto& outcome : outcomes) {
    if (outcome.router >= routers.size()) continue;
    out.push_back({routers[outcome.router].vendor, outcome.error.has_value()});
  }
  return out;
}

}  // namespace hub
