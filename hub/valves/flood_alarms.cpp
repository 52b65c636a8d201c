/*
 * Keeps the book of floods and turns it, with the closes, into JSON for the page. A wet report
 * raises a flood or adds to the sensor's active one, an all-clear marks it cleared but leaves it
 * listed, and pruning drops it later. Because raising looks for an active flood first, a sensor
 * has at most one. New floods go to the end and erasing keeps the order, which the search for the
 * oldest and the pruning both rely on.
 */
#include "hub/valves/flood_alarms.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <chrono>

#include <fmt/format.h>

#include "hub/core/text.hpp"
#include "hub/valves/close_retries.hpp"

namespace hub {

using Json = nlohmann::json;

std::string new_flood_id() {
  std::array<unsigned char, 8> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    // Never expected; an id must still be unique within the run and after it.
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    // Spreads the clock's tick count over the bytes, lowest first, so that two ids made at
    // different ticks differ.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(now >> (8 * i));
  }
  std::string id = "fl_";
  for (const unsigned char b : bytes) id += fmt::format("{:02x}", b);
  return id;
}

const FloodAlarm* oldest_active_flood(const FloodBook& book) {
  for (const auto& flood : book.floods) {
    if (flood.active()) return &flood;
  }
  return nullptr;
}

// The pointer leads into the vector, so it must not be used after a flood is added or erased. The
// sensor is compared exactly, so callers pass the id as flood_sensor_id gives it.
FloodAlarm* active_flood_of(FloodBook& book, std::string_view sensor) {
  for (auto& flood : book.floods) {
    if (flood.active() && flood.sensor == sensor) return &flood;
  }
  return nullptr;
}

std::string flood_sensor_id(std::string_view device) {
  // Trimming comes before the cut, so blanks in front do not use up the 128 characters.
  return std::string(truncate_chars(trim_unicode(device), sensor_id_chars));
}

std::optional<FloodRaised> raise_flood(FloodBook& book, std::string_view sensor, std::string_view event,
                                       std::int64_t now_ms) {
  if (auto* held = active_flood_of(book, sensor)) {
    // A report with an earlier time, as after a clock set back, does not move the latest time
    // back, and the count stops at its maximum instead of wrapping to 0.
    held->last_ms = std::max(held->last_ms, now_ms);
    if (held->reports < UINT32_MAX) ++held->reports;
    return FloodRaised{held->id, false};
  }
  // Checked only for a new flood, so a full book still counts reports of the floods it holds.
  if (book.floods.size() >= floods_held_max) {
    // Room is made by the oldest cleared flood; active ones are never dropped.
    const auto cleared =
        std::find_if(book.floods.begin(), book.floods.end(), [](const auto& f) { return !f.active(); });
    if (cleared == book.floods.end()) return std::nullopt;
    book.floods.erase(cleared);
  }
  FloodAlarm flood;
  flood.id = new_flood_id();
  flood.sensor = std::string(sensor);
  flood.event = std::string(truncate_chars(event, sensor_id_chars));
  flood.since_ms = now_ms;
  flood.last_ms = now_ms;
  book.floods.push_back(flood);
  // push_back copied the flood, so its id can still be read here; moving it in would break this
  // line.
  return FloodRaised{flood.id, true};
}

std::optional<std::string> clear_flood(FloodBook& book, std::string_view sensor, std::string_view event,
                                       std::int64_t now_ms) {
  auto* held = active_flood_of(book, sensor);
  // A second all-clear ends here too, so the first one's time and event stand.
  if (held == nullptr) return std::nullopt;
  // A clearing time is not allowed to fall before the flood's start, even when the clock was set
  // back in between.
  held->cleared_ms = std::max(now_ms, held->since_ms);
  held->cleared_by = std::string(truncate_chars(event, sensor_id_chars));
  return held->id;
}

void prune_flood_book(FloodBook& book, std::int64_t now_ms) {
  // An age of exactly 24 hours counts as old. A time ahead of now gives a negative age and is
  // kept.
  const auto old = [now_ms](std::int64_t at) { return now_ms - at >= flood_kept_after_ms; };
  std::erase_if(book.floods, [&](const FloodAlarm& f) { return !f.active() && old(*f.cleared_ms); });
  std::erase_if(book.closed, [&](const auto& entry) { return old(entry.second.done_ms); });
  // Counted after the age pass, so only cleared floods still in the book use up the 16 places.
  std::size_t cleared =
      std::count_if(book.floods.begin(), book.floods.end(), [](const auto& f) { return !f.active(); });
  // Walks from the front, so with 18 cleared floods the two raised first go. The order is that of
  // raising, not of clearing.
  for (auto it = book.floods.begin(); cleared > cleared_floods_kept && it != book.floods.end();) {
    if (it->active()) {
      ++it;
    } else {
      // erase returns the element after the removed one, so the iterator is not advanced as well.
      it = book.floods.erase(it);
      --cleared;
    }
  }
}

std::string utc_time_text(std::int64_t unix_ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> at{milliseconds(unix_ms)};
  // floor rounds down for times before 1970 too, where a plain cast rounds towards zero and would
  // leave a negative time of day.
  const sys_days day = floor<days>(at);
  const year_month_day ymd(day);
  const hh_mm_ss clock(floor<seconds>(at - day));
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} UTC", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), clock.hours().count(),
                     clock.minutes().count(), clock.seconds().count());
}

Json flood_views(const FloodBook& book) {
  Json list = Json::array();
  for (const auto& flood : book.floods) {
    Json view = {{"id", flood.id},
                 {"sensor", flood.sensor},
                 {"event", flood.event},
                 {"sinceMs", flood.since_ms},
                 {"lastMs", flood.last_ms},
                 {"reports", flood.reports},
                 {"state", flood.active() ? "active" : "cleared"}};
    if (flood.cleared_ms) view["clearedMs"] = *flood.cleared_ms;
    if (flood.cleared_by) view["clearedBy"] = *flood.cleared_by;
    list.push_back(std::move(view));
  }
  return list;
}

Json close_views(const std::map<std::string, CloseRecord>& records, const FloodBook& book) {
  // Keyed by valve id, which sorts the list and leaves one view for each valve.
  std::map<std::string, Json> by_valve;
  for (const auto& [id, outcome] : book.closed) {
    Json view = {{"devId", id},
                 {"kind", close_kind_name(outcome.kind)},
                 {"state", outcome.confirmed ? "confirmed" : "failed"},
                 {"attempts", outcome.attempts},
                 {"firstMs", outcome.first_ms},
                 {"lastMs", outcome.last_ms},
                 {"doneMs", outcome.done_ms}};
    if (!outcome.alarm_id.empty()) view["alarmId"] = outcome.alarm_id;
    by_valve[id] = std::move(view);
  }
  // A close in flight says more than the outcome of the one before it.
  for (const auto& [id, record] : records) {
    // One command and no error is "asked". A second command makes it "retrying", and so does an
    // error on the first.
    const bool asked = record.attempts <= 1 && !record.last_error;
    Json view = {{"devId", id},
                 {"kind", close_kind_name(record.kind)},
                 {"state", asked ? "asked" : "retrying"},
                 {"attempts", record.attempts},
                 {"firstMs", record.first_issue_ms},
                 {"lastMs", record.last_issue_ms},
                 {"nextTryMs", close_next_try_ms(record)}};
    if (!record.alarm_id.empty()) view["alarmId"] = record.alarm_id;
    if (record.last_error) view["lastError"] = *record.last_error;
    by_valve[id] = std::move(view);
  }
  Json list = Json::array();
  for (auto& [id, view] : by_valve) list.push_back(std::move(view));
  return list;
}

}  // namespace hub
