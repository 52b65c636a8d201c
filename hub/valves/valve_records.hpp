#pragma once

// The valve records shared through the hub context: the LinkTap supervision state and the close
// records of valves being shut.

#include <cstdint>
#include <string_view>

namespace hub {

// The LinkTap supervision record, present while supervision runs. Placeholder until the LinkTap
// supervision lands: its members come with it.
struct ValveState {};

enum class CloseKind { flood, volume_cap, manual };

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
