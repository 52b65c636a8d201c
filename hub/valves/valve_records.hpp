#pragma once

// The valve records shared through the hub context: the close records of valves being shut, and
// the valve flags last reported to the cloud.

#include <cstdint>
#include <optional>
#include <string>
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

// The flags of a valve measurement that decide whether an unchanged measurement is reported.
struct ValveFlags {
  std::optional<std::string> watering;
  std::optional<std::string> rf;
  std::optional<std::string> broken;
  std::optional<std::string> leak;
  std::optional<std::string> clog;
  std::optional<std::string> cutoff;
  bool operator==(const ValveFlags&) const = default;
};

}  // namespace hub
