#pragma once

// The close records kept in the valves' share of the hub context: one for each valve the hub is
// shutting, from its close command until the valve reports closed. When a close is sent again is
// the close retries' rule (close_retries.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hub {

enum class CloseKind : std::uint8_t { flood = 0, volume_cap = 1, manual = 2 };

std::string_view close_kind_name(CloseKind kind);

// One valve being closed: kept until the close is confirmed. A record is replaced only while its
// first five fields are what the replacer read (the supervision's compare-and-replace).
struct CloseRecord {
  std::int64_t first_issue_ms = 0;
  std::int64_t last_issue_ms = 0;
  std::uint32_t attempts = 0;
  CloseKind kind = CloseKind::manual;
  bool alerted = false;
  std::string alarm_id{};                   // a flood close's flood
  std::optional<std::string> last_error{};  // why the latest close command was refused or failed
  bool operator==(const CloseRecord&) const = default;
};

// The kind of a name close_kind_name gives; none for any other text.
std::optional<CloseKind> close_kind_of(std::string_view name);

}  // namespace hub
