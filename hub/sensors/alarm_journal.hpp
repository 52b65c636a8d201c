#pragma once

// The alarm journal: what must outlive a crash of the hub, kept in <base>/Saltwhistler/alarms.jsonl
// beside hub.json and replaced whole the way hub.json is (a temporary file written and flushed to
// the disk, renamed over the old one, the folder flushed). It holds the floods the hub holds, every
// close not yet confirmed, the outcomes of the last closes, and every report not yet delivered to
// the cloud but the measurements. A flood report is answered only once it is in the file.
//
// One record a line, each a JSON object with one member naming its kind: {"flood":{…}},
// {"close":{…}}, {"outcome":{…}} or {"forward":{…}}, read by the strict record reader. A line that
// does not read (a damaged disk, a hand edit) is left out, the others kept; the file as it was is
// copied aside first and the damage logged, so nothing read is lost, and the next write leaves the
// damaged lines behind.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "hub/sensors/sensor_events.hpp"
#include "hub/valves/close_records.hpp"
#include "hub/valves/flood_alarms.hpp"

namespace hub {

struct SensorsContext;

struct AlarmJournal {
  FloodBook floods;
  std::map<std::string, CloseRecord> closes;  // by normalized valve id
  std::vector<QueuedSensorEvent> forwards;    // oldest first; those marked durable
  bool operator==(const AlarmJournal&) const = default;
};

struct AlarmJournalRead {
  AlarmJournal journal;
  std::vector<std::string> damaged;  // one text per line left out: "line 3: …"
};

// <base>/Saltwhistler/alarms.jsonl
std::filesystem::path alarm_journal_path(const std::filesystem::path& base);

// The file's text: floods, closes, outcomes, forwards, one line each, each line ended by "\n".
std::string alarm_journal_text(const AlarmJournal& journal);

// Reads the text line by line; never fails. A last line without its "\n" was cut short and is
// damaged; so is a line of another kind, one that does not read as its record, one naming an
// unknown close kind, and a second record for a valve or flood already read.
AlarmJournalRead read_alarm_journal_text(std::string_view text);

// At start, before any task runs: the file's floods, closes and forwards into the context. A
// close comes back as a close not yet sent in this run (no attempt, first command now), so the
// LinkTap task sends it at once and its retries begin afresh. A damaged file is copied aside as
// "alarms.jsonl.damaged-<Unix ms>" and logged; an unreadable one likewise, then left for the next
// write to replace. Logs what was carried over.
void load_alarm_journal(SensorsContext& ctx);

// Writes the journal from the context, taking along every change made before the call: a call
// made while another write runs waits for it, and is done when a later write took its change.
boost::asio::awaitable<std::expected<void, std::string>> save_alarm_journal(SensorsContext& ctx);

}  // namespace hub
