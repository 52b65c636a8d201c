#pragma once

// The close retries: when a close the hub sent and has not seen confirmed is sent again, when it
// is alerted and when it is given up, counted from its first command. The close records they
// apply to are in close_records.hpp; the supervision (linktap_supervision.cpp) sweeps by them.
// Nothing here waits, locks or touches the network.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "hub/valves/close_records.hpp"

namespace hub {

// The timing of the close supervision, in ms counted from the close's first command.
struct ClosePolicy {
  // When the 2nd to 5th close commands fall due; then one every retry_every_ms.
  static constexpr std::array<std::int64_t, 4> retry_after_ms = {5'000, 10'000, 20'000, 40'000};
  static constexpr std::int64_t retry_every_ms = 60'000;
  // A flood close: water may be running into a known flood, so after the 4th command the gap
  // stays at this (the 5th at 35 s, the 6th at 50 s, ...), never the minute of the others.
  static constexpr std::int64_t flood_retry_every_ms = 15'000;
  static constexpr std::int64_t check_after_ms = 10'000;  // a sweep this long after the latest command
  static constexpr std::int64_t alert_after_ms = 300'000;
  static constexpr std::int64_t give_up_after_ms = 1'800'000;
};

// "cause", "attempts" and "secs" since the first command, for the close reports.
std::map<std::string, std::string> close_alert_params(const CloseRecord& record, std::int64_t now_ms);

// The offset from the first command at which the close falls due again after `attempts` commands.
std::int64_t close_retry_offset_ms(std::uint32_t attempts, CloseKind kind = CloseKind::manual);

// When the record's next close command falls due, Unix ms.
std::int64_t close_next_try_ms(const CloseRecord& record);

// How long until the record needs the next sweep: its next command, the check after its latest
// one, its alert or its give-up, whichever comes first; at least 1 ms.
std::chrono::milliseconds close_record_wait(const CloseRecord& record, std::int64_t now_ms);

}  // namespace hub
