#pragma once

// The floods the hub holds: each sensor that reported water and has not given the all-clear,
// with the id the alarm goes by on the LAN and to the cloud, and the outcome of each valve's last
// close (confirmed or given up), so that a page can tell what became of the close. The close
// records themselves (a close in flight) are close_records.hpp's. Nothing here waits or locks:
// the book lives in the valves' share of the context behind its own mutex.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "hub/valves/close_records.hpp"

namespace hub {

// One flood: raised by a sensor's alarm report, cleared by its all-clear.
struct FloodAlarm {
  std::string id;      // "fl_" and 16 lower-case hex digits
  std::string sensor;  // the sensor's device id as it reported, trimmed
  std::string event;   // the event of the first wet report
  std::int64_t since_ms = 0;
  std::int64_t last_ms = 0;
  std::uint32_t reports = 1;
  std::optional<std::int64_t> cleared_ms{};
  std::optional<std::string> cleared_by{};  // the all-clear's event
  bool active() const { return !cleared_ms.has_value(); }
  bool operator==(const FloodAlarm&) const = default;
};

// What became of a valve's close once it left the close records.
struct CloseOutcome {
  CloseKind kind = CloseKind::manual;
  std::string alarm_id{};  // a flood close's flood
  bool confirmed = false;  // else given up
  std::uint32_t attempts = 0;
  std::int64_t first_ms = 0;
  std::int64_t last_ms = 0;  // the latest close command
  std::int64_t done_ms = 0;
  bool operator==(const CloseOutcome&) const = default;
};

struct FloodBook {
  std::vector<FloodAlarm> floods;              // oldest first
  std::map<std::string, CloseOutcome> closed;  // by normalized valve id
  bool operator==(const FloodBook&) const = default;
};

// How long a cleared flood and a close's outcome stay listed, and how many cleared floods are.
inline constexpr std::int64_t flood_kept_after_ms = 24LL * 3600 * 1000;
inline constexpr std::size_t cleared_floods_kept = 16;
// Floods held at once, active or cleared: a sensor id is at most sensor_id_chars long.
inline constexpr std::size_t floods_held_max = 256;
inline constexpr std::size_t sensor_id_chars = 128;

// "fl_" and 16 lower-case hex digits from the system's random source.
std::string new_flood_id();

// The oldest active flood, or none.
const FloodAlarm* oldest_active_flood(const FloodBook& book);

// The active flood of a sensor (its id as the book keeps it), or none.
FloodAlarm* active_flood_of(FloodBook& book, std::string_view sensor);

struct FloodRaised {
  std::string id;
  bool fresh = false;  // a new alarm, not one more report of a flood held already
};

// A wet report of `sensor` at `now_ms`: one more report of its active flood, or a new flood with
// a new id. None when the book is full of active floods (the valves are closed all the same).
std::optional<FloodRaised> raise_flood(FloodBook& book, std::string_view sensor, std::string_view event,
                                       std::int64_t now_ms);

// The sensor's all-clear: its active flood is cleared; that flood's id, or none when it held none.
std::optional<std::string> clear_flood(FloodBook& book, std::string_view sensor, std::string_view event,
                                       std::int64_t now_ms);

// Drops cleared floods and outcomes older than flood_kept_after_ms, and cleared floods beyond the
// newest cleared_floods_kept.
void prune_flood_book(FloodBook& book, std::int64_t now_ms);

// The sensor's id as the book keeps it: trimmed, at most sensor_id_chars characters.
std::string flood_sensor_id(std::string_view device);

// "2024-05-01 10:00:00 UTC"
std::string utc_time_text(std::int64_t unix_ms);

// The page's views: "floods" (oldest first) and "closes" (the records in flight, then the
// outcomes of valves without one; by valve id). Members as the long poll shows them.
nlohmann::json flood_views(const FloodBook& book);
nlohmann::json close_views(const std::map<std::string, CloseRecord>& records, const FloodBook& book);

}  // namespace hub
