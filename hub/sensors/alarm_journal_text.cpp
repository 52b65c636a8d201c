/*
 * Turns a journal into text and back, touching neither files nor the hub's context. Writing copies
 * each record into a flat Journal struct, wraps it in a one-record line and dumps it as JSON.
 * Reading goes the other way in two stages: the JSON reader checks names and types against the
 * member tables, then take_line checks what the tables cannot, such as ids and duplicates, and
 * adds the record to the journal. A line refused at either stage becomes a text in the damaged
 * list, and reading goes on with the next.
 */
#include "hub/sensors/alarm_journal.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "hub/core/json_record.hpp"
#include "hub/valves/linktap_protocol.hpp"

// The journal's lines, apart from the files and the hub's state: what the fuzz target reads too.

namespace hub {

namespace {

// The lines as stored: the records' members under the names the hub's JSON uses elsewhere.
struct JournalFlood {
  std::string id;
  std::string sensor;
  std::string event;
  std::int64_t sinceMs = 0;
  std::int64_t lastMs = 0;
  // Stands at 1 when the line does not give it; take_line lifts a written 0 to 1 as well.
  std::uint32_t reports = 1;
  // Set together with clearedBy or not at all; take_line refuses one without the other.
  std::optional<std::int64_t> clearedMs;
  std::optional<std::string> clearedBy;
};

struct JournalClose {
  std::string devId;
  std::string kind;
  std::int64_t firstMs = 0;
  std::int64_t lastMs = 0;
  std::uint32_t attempts = 0;
  bool alerted = false;
  std::string alarmId;
  std::optional<std::string> lastError;
};

struct JournalOutcome {
  std::string devId;
  std::string kind;
  std::string alarmId;
  bool confirmed = false;
  std::uint32_t attempts = 0;
  std::int64_t firstMs = 0;
  std::int64_t lastMs = 0;
  std::int64_t doneMs = 0;
};

struct JournalParam {
  std::string name;
  std::string value;
};

// A queued report without its secret, for which there is no member here, and without the durable
// flag, which being in the file implies.
struct JournalForward {
  std::string vid;
  std::string event;
  std::string device;
  std::vector<JournalParam> params;
  std::int64_t receivedMs = 0;
  std::uint32_t attempts = 0;
  std::string alarmId;
};

// The member that is set names the kind. The struct itself could hold several of the four or none;
// take_line insists on exactly one.
struct JournalLine {
  std::optional<JournalFlood> flood;
  std::optional<JournalClose> close;
  std::optional<JournalOutcome> outcome;
  std::optional<JournalForward> forward;
};

using json::defaulted;
using json::optional;
using json::required;

// A flood with just id, sensor and sinceMs reads: the defaulted members keep the struct's values
// and the optional ones stay empty.
constexpr json::MemberSpec flood_members[] = {
    required<&JournalFlood::id>("id"),
    required<&JournalFlood::sensor>("sensor"),
    defaulted<&JournalFlood::event>("event"),
    required<&JournalFlood::sinceMs>("sinceMs"),
    defaulted<&JournalFlood::lastMs>("lastMs"),
    defaulted<&JournalFlood::reports>("reports"),
    optional<&JournalFlood::clearedMs>("clearedMs"),
    optional<&JournalFlood::clearedBy>("clearedBy"),
};
constexpr json::MemberSpec close_members[] = {
    required<&JournalClose::devId>("devId"),        required<&JournalClose::kind>("kind"),
    required<&JournalClose::firstMs>("firstMs"),    defaulted<&JournalClose::lastMs>("lastMs"),
    defaulted<&JournalClose::attempts>("attempts"), defaulted<&JournalClose::alerted>("alerted"),
    defaulted<&JournalClose::alarmId>("alarmId"),   optional<&JournalClose::lastError>("lastError"),
};
constexpr json::MemberSpec outcome_members[] = {
    required<&JournalOutcome::devId>("devId"),        required<&JournalOutcome::kind>("kind"),
    defaulted<&JournalOutcome::alarmId>("alarmId"),   required<&JournalOutcome::confirmed>("confirmed"),
    defaulted<&JournalOutcome::attempts>("attempts"), defaulted<&JournalOutcome::firstMs>("firstMs"),
    defaulted<&JournalOutcome::lastMs>("lastMs"),     required<&JournalOutcome::doneMs>("doneMs"),
};
constexpr json::MemberSpec param_members[] = {
    required<&JournalParam::name>("name"),
    required<&JournalParam::value>("value"),
};
constexpr json::MemberSpec forward_members[] = {
    defaulted<&JournalForward::vid>("vid"),
    required<&JournalForward::event>("event"),
    required<&JournalForward::device>("device"),
    defaulted<&JournalForward::params>("params"),
    required<&JournalForward::receivedMs>("receivedMs"),
    defaulted<&JournalForward::attempts>("attempts"),
    defaulted<&JournalForward::alarmId>("alarmId"),
};
constexpr json::MemberSpec line_members[] = {
    optional<&JournalLine::flood>("flood"),
    optional<&JournalLine::close>("close"),
    optional<&JournalLine::outcome>("outcome"),
    optional<&JournalLine::forward>("forward"),
};

// A param may also be written as the pair ["name","value"].
constexpr json::RecordSpec flood_spec{"JournalFlood", flood_members, 4};
constexpr json::RecordSpec close_spec{"JournalClose", close_members, 3};
constexpr json::RecordSpec outcome_spec{"JournalOutcome", outcome_members, 8};
constexpr json::RecordSpec param_spec{"JournalParam", param_members, 2};
constexpr json::RecordSpec forward_spec{"JournalForward", forward_members, 5};
constexpr json::RecordSpec line_spec{"JournalLine", line_members, 4};

// Found by the record reader and writer beside the records they are for.
const json::RecordSpec& record_spec(std::type_identity<JournalFlood>) {
  return flood_spec;
}
const json::RecordSpec& record_spec(std::type_identity<JournalClose>) {
  return close_spec;
}
const json::RecordSpec& record_spec(std::type_identity<JournalOutcome>) {
  return outcome_spec;
}
const json::RecordSpec& record_spec(std::type_identity<JournalParam>) {
  return param_spec;
}
const json::RecordSpec& record_spec(std::type_identity<JournalForward>) {
  return forward_spec;
}
const json::RecordSpec& record_spec(std::type_identity<JournalLine>) {
  return line_spec;
}

// Members that are not there are left out rather than written as null.
void drop_nulls(nlohmann::ordered_json& value) {
  // Arrays are not entered, so a null inside one would stay; the params hold strings and have
  // none.
  if (!value.is_object()) return;
  for (auto it = value.begin(); it != value.end();) {
    if (it->is_null()) {
      // Erasing gives the next element, so the loop must not step on here or it would skip one.
      it = value.erase(it);
    } else {
      drop_nulls(*it);
      ++it;
    }
  }
}

std::string line_text(const JournalLine& line) {
  auto value = to_ordered_json(line);
  drop_nulls(value);
  // Indent -1 keeps the JSON on one line, and a line break inside a string is escaped, so the one
  // added here is the only one. With replace, bytes that are not UTF-8 become a replacement
  // character; the default would throw and stop the save.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

bool is_flood_id(std::string_view id) {
  // 3 characters of prefix and 16 digits make 19. Capital hex digits are refused.
  if (id.size() != 19 || !id.starts_with("fl_")) return false;
  return std::all_of(id.begin() + 3, id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The record of one line, or why the line is left out.
std::optional<std::string> take_line(const JournalLine& line, AlarmJournal& out, std::set<std::string>& flood_ids) {
  const int kinds = (line.flood ? 1 : 0) + (line.close ? 1 : 0) + (line.outcome ? 1 : 0) + (line.forward ? 1 : 0);
  if (kinds != 1) return std::string("a line holds one record of a known kind");
  if (const auto& f = line.flood) {
    if (!is_flood_id(f->id)) return std::string("a flood's id is fl_ and 16 hex digits");
    if (f->sensor.empty()) return std::string("a flood names its sensor");
    // The set spans the whole text, so an id may not come back for another sensor or on a cleared
    // flood either.
    if (!flood_ids.insert(f->id).second) return fmt::format("flood {} is there twice", f->id);
    if (f->clearedMs.has_value() != f->clearedBy.has_value())
      return std::string("a cleared flood says when and by what");
    // Fills in what an incomplete line lacks: with sinceMs 1 and no lastMs, which then reads 0,
    // the last report is put at 1, so it never comes before the first.
    FloodAlarm flood{f->id,
                     f->sensor,
                     f->event,
                     f->sinceMs,
                     std::max(f->lastMs, f->sinceMs),
                     std::max<std::uint32_t>(f->reports, 1),
                     f->clearedMs,
                     f->clearedBy};
    // Several cleared floods of one sensor may be there; a second active one is refused and the
    // earlier line wins.
    if (flood.active() && active_flood_of(out.floods, flood.sensor) != nullptr) {
      return fmt::format("a second active flood of {}", flood.sensor);
    }
    out.floods.floods.push_back(std::move(flood));
    return std::nullopt;
  }
  if (const auto& c = line.close) {
    const auto kind = close_kind_of(c->kind);
    if (!kind) return std::string("a close's kind is flood, volume_cap or manual");
    const std::string id = normalize_dev_id(c->devId);
    // The id has to be in normalized form already: " a1" is refused rather than corrected, since
    // the map is keyed by normalized ids.
    if (id.empty() || id != c->devId) return std::string("a close names its valve");
    if (out.closes.contains(id)) return fmt::format("valve {} has two closes", id);
    CloseRecord record{c->firstMs, std::max(c->lastMs, c->firstMs), c->attempts, *kind, c->alerted};
    record.alarm_id = c->alarmId;
    record.last_error = c->lastError;
    out.closes.emplace(id, std::move(record));
    return std::nullopt;
  }
  if (const auto& o = line.outcome) {
    const auto kind = close_kind_of(o->kind);
    if (!kind) return std::string("an outcome's kind is flood, volume_cap or manual");
    const std::string id = normalize_dev_id(o->devId);
    if (id.empty() || id != o->devId) return std::string("an outcome names its valve");
    // Outcomes are kept apart from the closes, so a valve may have one of each.
    if (out.floods.closed.contains(id)) return fmt::format("valve {} has two outcomes", id);
    out.floods.closed.emplace(
        id, CloseOutcome{*kind, o->alarmId, o->confirmed, o->attempts, o->firstMs, o->lastMs, o->doneMs});
    return std::nullopt;
  }
  const auto& f = *line.forward;
  QueuedSensorEvent entry;
  entry.event.vid = f.vid;
  entry.event.event = f.event;
  entry.event.device = f.device;
  for (const auto& p : f.params) entry.event.params.emplace_back(p.name, p.value);
  entry.received_ms = f.receivedMs;
  entry.attempts = f.attempts;
  entry.alarm_id = f.alarmId;
  // Left unset, the report would be missing from the next save, which takes durable entries alone.
  entry.durable = true;
  out.forwards.push_back(std::move(entry));
  return std::nullopt;
}

// The text must be one close_kind_of knows, or the line would be refused at the next start.
std::string close_kind_text(CloseKind kind) {
  return std::string(close_kind_name(kind));
}

}  // namespace

// Floods and reports keep their order, which for the reports is oldest first; closes and outcomes
// follow their maps' keys. The structs are filled by position, so a member moved in a struct above
// must be moved here too.
std::string alarm_journal_text(const AlarmJournal& journal) {
  std::string text;
  for (const auto& f : journal.floods.floods) {
    JournalLine line;
    line.flood = JournalFlood{f.id, f.sensor, f.event, f.since_ms, f.last_ms, f.reports, f.cleared_ms, f.cleared_by};
    text += line_text(line);
  }
  for (const auto& [id, r] : journal.closes) {
    JournalLine line;
    line.close = JournalClose{
        id,          close_kind_text(r.kind), r.first_issue_ms, r.last_issue_ms, r.attempts, r.alerted, r.alarm_id,
        r.last_error};
    text += line_text(line);
  }
  for (const auto& [id, o] : journal.floods.closed) {
    JournalLine line;
    line.outcome = JournalOutcome{
        id, close_kind_text(o.kind), o.alarm_id, o.confirmed, o.attempts, o.first_ms, o.last_ms, o.done_ms};
    text += line_text(line);
  }
  for (const auto& e : journal.forwards) {
    JournalForward f{e.event.vid, e.event.event, e.event.device, {}, e.received_ms, e.attempts, e.alarm_id};
    for (const auto& [name, value] : e.event.params) f.params.push_back(JournalParam{name, value});
    JournalLine line;
    line.forward = std::move(f);
    text += line_text(line);
  }
  return text;
}

AlarmJournalRead read_alarm_journal_text(std::string_view text) {
  AlarmJournalRead read;
  std::set<std::string> flood_ids;
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    ++number;
    const auto end = text.find('\n', start);
    if (end == std::string_view::npos) {
      // Refused even if its JSON is complete, as in a close that lacks just the line break: the
      // break is the sign that the line was written to its end.
      read.damaged.push_back(fmt::format("line {}: cut short", number));
      break;
    }
    const std::string_view body = text.substr(start, end - start);
    // Moved on before the line is judged, so that the continue below goes to the next line instead
    // of the same one.
    start = end + 1;
    auto line = parse_json_body<JournalLine>(body);
    if (!line) {
      read.damaged.push_back(fmt::format("line {}: {}", number, line.error()));
      continue;
    }
    if (auto why = take_line(*line, read.journal, flood_ids))
      read.damaged.push_back(fmt::format("line {}: {}", number, *why));
  }
  return read;
}

}  // namespace hub
