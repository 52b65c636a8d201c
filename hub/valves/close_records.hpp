#pragma once

// The close records kept in the valves' share of the hub context: one for each valve the hub is
// shutting, from its close command until the valve reports closed. When a close is sent again is
// the close retries' rule (close_retries.hpp).

#include <cstdint>
#include <string_view>

namespace hub {

enum class CloseKind : std::uint8_t { flood = 0, volume_cap = 1, manual = 2 };

std::string_view close_kind_name(CloseKind kind);

// One valve being closed: kept until the close is confirmed.
struct CloseRecord {
  std::int64_t first_issue_ms = 0;
  std::int64_t last_issue_ms = 0;
  std::uint32_t attempts = 0;
  CloseKind kind = CloseKind::manual;
  bool alerted = false;
};

}  // namespace hub
