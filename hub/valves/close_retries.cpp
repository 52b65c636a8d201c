/*
 * Works out the schedule of an unconfirmed close by arithmetic on its record, with the current
 * time passed in. The number of commands sent gives the offset of the next try, and the wait is
 * the time to the earliest deadline.
 */
#include "hub/valves/close_retries.hpp"

#include <algorithm>

namespace hub {

std::map<std::string, std::string> close_alert_params(const CloseRecord& record, std::int64_t now_ms) {
  return {{"cause", std::string(close_kind_name(record.kind))},
          {"attempts", std::to_string(record.attempts)},
          {"secs", std::to_string(std::max<std::int64_t>(now_ms - record.first_issue_ms, 0) / 1000)}};
}

std::int64_t close_retry_offset_ms(std::uint32_t attempts, CloseKind kind) {
  constexpr auto& after = ClosePolicy::retry_after_ms;
  if (attempts == 0) return 0;
  if (kind == CloseKind::flood && attempts >= after.size()) {
    // The 20 s entry is the base, so the table's 40 s is not used for floods: 4 commands give 20 +
    // 1 * 15 = 35 s.
    const std::int64_t third = after[after.size() - 2];
    return third + static_cast<std::int64_t>(attempts - (after.size() - 1)) * ClosePolicy::flood_retry_every_ms;
  }
  if (attempts <= after.size()) return after[attempts - 1];
  // Five commands give 40 + 1 * 60 = 100 s.
  return after.back() + static_cast<std::int64_t>(attempts - after.size()) * ClosePolicy::retry_every_ms;
}

std::int64_t close_next_try_ms(const CloseRecord& record) {
  return record.first_issue_ms + close_retry_offset_ms(record.attempts, record.kind);
}

std::chrono::milliseconds close_record_wait(const CloseRecord& record, std::int64_t now_ms) {
  std::int64_t at = close_next_try_ms(record);
  at = std::min(at, record.first_issue_ms + ClosePolicy::give_up_after_ms);
  // A check or alert time already past is left out, or it would hold the wait at 1 ms on every
  // call.
  if (const auto check = record.last_issue_ms + ClosePolicy::check_after_ms; check > now_ms) at = std::min(at, check);
  if (const auto alert = record.first_issue_ms + ClosePolicy::alert_after_ms; !record.alerted && alert > now_ms) {
    at = std::min(at, alert);
  }
  return std::chrono::milliseconds(std::max<std::int64_t>(at - now_ms, 1));
}

}  // namespace hub
