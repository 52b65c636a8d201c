// Fuzz target: the alarm journal as a damaged disk, a cut-short write or a hand edit may leave it,
// through the hub's strict reader; what it keeps must write back to a text that reads the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hub/sensors/alarm_journal.hpp"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = hub::read_alarm_journal_text(text);
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  // Every line is a record or one damage note; a last line without its end is one more.
  const std::size_t kept = read.journal.floods.floods.size() + read.journal.closes.size() +
                           read.journal.floods.closed.size() + read.journal.forwards.size();
  require(kept + read.damaged.size() <= lines + 1);
  // What was kept writes back to lines that read back as they were, without damage.
  const std::string written = hub::alarm_journal_text(read.journal);
  const auto again = hub::read_alarm_journal_text(written);
  require(again.damaged.empty());
  require(again.journal == read.journal);
  require(hub::alarm_journal_text(again.journal) == written);
  return 0;
}
