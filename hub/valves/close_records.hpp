#pragma once

// The valve records shared through the hub context: the close records of valves being shut, and
// the valve flags last reported to the cloud.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "hub/cloud/report_marks.hpp"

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

// One valve's run profile as the cloud sends it; each value is unset unless it had the right type.
struct CloudValveProfile {
  std::optional<std::uint64_t> durationSecs;
  std::optional<double> volumeCapL;
  std::optional<bool> autoRestart;
  bool operator==(const CloudValveProfile&) const = default;
};

inline constexpr std::size_t valve_id_max_chars = 16;

// The profiles of a check-in answer's "linktap" member, keyed by the trimmed valve id cut to 16
// characters (a later name that comes out the same replaces an earlier one); none without "linktap".
std::optional<std::map<std::string, CloudValveProfile>> read_valve_profiles(const nlohmann::json& answer);

}  // namespace hub
