// The alarm journal: its lines, its strict reader, the start that carries it over and the write
// that takes every change along.

#include "hub/sensors/alarm_journal.hpp"

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "hub/core/state_dirs.hpp"
#include "hub/run/context_build.hpp"
#include "testing/temp_dir.hpp"
#include "testing/valve_test_hub.hpp"

namespace hub {
namespace {

using valve_test::T0;
using valve_test::ValveTestHub;
using Texts = std::vector<std::string>;

constexpr const char* id_a = "fl_0123456789abcdef";
constexpr const char* id_b = "fl_fedcba9876543210";

// One journal with a record of each kind, in variants: a flood still active and one cleared 30 s
// before T0, a close of kind flood and one of kind manual, an outcome, and two reports.
AlarmJournal sample_journal() {
  AlarmJournal journal;
  journal.floods.floods = {
      FloodAlarm{id_a, "shellyflood-a1", "flood.alarm", T0, T0 + 4'000, 3},
      FloodAlarm{id_b, "shellyflood-b2", "water_leak", T0 - 60'000, T0 - 60'000, 1, T0 - 30'000, "water_leak_off"},
  };
  CloseRecord flood{T0, T0 + 15'000, 4, CloseKind::flood, false};
  flood.alarm_id = id_a;
  flood.last_error = "End device ID error";
  journal.closes = {{"A1", flood}, {"B2", CloseRecord{T0 - 9'000, T0 - 4'000, 2, CloseKind::manual, true}}};
  journal.floods.closed = {
      {"C3", CloseOutcome{CloseKind::flood, id_b, true, 2, T0 - 59'000, T0 - 50'000, T0 - 45'000}}};
  // The quote and the line break in this value must come out escaped, or the record would spread
  // over two lines and no longer read.
  QueuedSensorEvent wet{{"v1", "flood.alarm", "shellyflood-a1", "", {{"tC", "21.5"}, {"odd", "a\"b\nc"}}}, T0, 3};
  wet.alarm_id = id_a;
  // The flag has no member in the file and the reader sets it on every forward, so the sample must
  // set it too for the comparison to hold.
  wet.durable = true;
  QueuedSensorEvent push{{"v1", "button.push", "s9", "", {}}, T0 + 1'000, 0};
  push.durable = true;
  journal.forwards = {wet, push};
  return journal;
}

// Checks the text itself and then what reading it back gives, so that a member written but not
// read, or the reverse, shows up in the comparison.
TEST(AlarmJournal, EveryRecordIsOneLineAndReadsBackAsItWas) {
  const AlarmJournal journal = sample_journal();
  const std::string text = alarm_journal_text(journal);
  Texts lines;
  // Splits at the line breaks and fails if the last line lacks its own, which the reader would
  // take for a cut.
  for (std::size_t at = 0; at < text.size();) {
    const auto end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 7u);  // two floods, two closes, an outcome, two forwards
  // T0 and T0 + 4'000 in figures. This flood is active, so clearedMs and clearedBy are absent
  // altogether instead of standing there as null.
  EXPECT_EQ(lines[0], R"({"flood":{"id":"fl_0123456789abcdef","sensor":"shellyflood-a1","event":"flood.alarm",)"
                      R"("sinceMs":1767225600000,"lastMs":1767225604000,"reports":3}})");
  EXPECT_TRUE(lines[2].starts_with(R"({"close":{"devId":"A1","kind":"flood",)")) << lines[2];
  EXPECT_TRUE(lines[4].starts_with(R"({"outcome":{"devId":"C3","kind":"flood",)")) << lines[4];
  EXPECT_TRUE(lines[5].starts_with(R"({"forward":{"vid":"v1","event":"flood.alarm",)")) << lines[5];
  // The secret a report came with is not kept: a forward is sent with the hub's own.
  EXPECT_EQ(text.find("\"k\""), std::string::npos);

  const auto read = read_alarm_journal_text(text);
  EXPECT_TRUE(read.damaged.empty()) << read.damaged.front();
  EXPECT_EQ(read.journal, journal);
  EXPECT_EQ(read_alarm_journal_text("").journal, AlarmJournal{});
}

// Runs small texts through the reader and checks three things for each: how many lines were
// refused, how each refusal begins, and how many floods and closes were kept.
TEST(AlarmJournal, ADamagedLineIsLeftOutAndEveryOtherKept) {
  // Just the required members; the doubled braces are fmt's way of writing a single one.
  const std::string flood = fmt::format(R"({{"flood":{{"id":"{}","sensor":"s1","sinceMs":1}}}})", id_a);
  const std::string close = R"({"close":{"devId":"A1","kind":"flood","firstMs":1}})";
  // Holds a text and its outcome. The expected refusals are beginnings, not whole texts: some
  // cases give just the line number and leave the wording of the reason open.
  const struct Case {
    const char* name;
    std::string text;
    Texts damaged;
    std::size_t floods;
    std::size_t closes;
  } cases[] = {
      {"a last line cut short", flood + "\n" + close, {"line 2: cut short"}, 1, 0},
      {"a line cut in the middle", flood.substr(0, 20) + "\n" + close + "\n", {"line 1: "}, 0, 1},
      {"two kinds on one line",
       fmt::format(
           R"({{"flood":{{"id":"{}","sensor":"s1","sinceMs":1}},"close":{{"devId":"A1","kind":"flood","firstMs":1}}}})",
           id_b) +
           "\n" + close + "\n",
       {"line 1: a line holds one record of a known kind"},
       0,
       1},
      {"an unknown kind", std::string(R"({"valve":{"devId":"A1"}})") + "\n" + flood + "\n", {"line 1: "}, 1, 0},
      {"an empty line", "\n" + flood + "\n", {"line 1: "}, 1, 0},
      {"a flood id of another shape",
       std::string(R"({"flood":{"id":"fl_XYZ","sensor":"s1","sinceMs":1}})") + "\n" + close + "\n",
       {"line 1: a flood's id is fl_ and 16 hex digits"},
       0,
       1},
      {"a flood twice", flood + "\n" + flood + "\n", {fmt::format("line 2: flood {} is there twice", id_a)}, 1, 0},
      {"a second active flood of one sensor",
       flood + "\n" + fmt::format(R"({{"flood":{{"id":"{}","sensor":"s1","sinceMs":2}}}})", id_b) + "\n",
       {"line 2: a second active flood of s1"},
       1,
       0},
      {"a close of an unknown kind",
       std::string(R"({"close":{"devId":"A1","kind":"leak","firstMs":1}})") + "\n" + flood + "\n",
       {"line 1: a close's kind is flood, volume_cap or manual"},
       1,
       0},
      {"a valve closed twice", close + "\n" + close + "\n", {"line 2: valve A1 has two closes"}, 0, 1},
      {"a valve id as it was not kept",
       std::string(R"({"close":{"devId":" a1","kind":"flood","firstMs":1}})") + "\n",
       {"line 1: a close names its valve"},
       0,
       0},
      {"a member of the wrong type",
       std::string(R"({"close":{"devId":"A1","kind":"flood","firstMs":"soon"}})") + "\n" + flood + "\n",
       {"line 1: "},
       1,
       0},
  };
  for (const auto& c : cases) {
    const auto read = read_alarm_journal_text(c.text);
    ASSERT_EQ(read.damaged.size(), c.damaged.size()) << c.name;
    for (std::size_t i = 0; i < c.damaged.size(); ++i) {
      EXPECT_TRUE(read.damaged[i].starts_with(c.damaged[i])) << c.name << ": " << read.damaged[i];
    }
    EXPECT_EQ(read.journal.floods.floods.size(), c.floods) << c.name;
    EXPECT_EQ(read.journal.closes.size(), c.closes) << c.name;
  }
}

// A hub started over a journal: the build of its context carries the journal over.
class CarriedJournal : public ::testing::Test {
 protected:
  std::filesystem::path path() const { return alarm_journal_path(state_.path()); }

  // The journal's folder is made here since no hub has run yet in this state directory.
  void write(const std::string& text) {
    std::filesystem::create_directories(path().parent_path());
    testing_support::write_file(path(), text);
  }

  // Builds a context over the state directory, which loads the journal on the way, and returns
  // what was logged to stderr meanwhile. The two clock readings enclose the load, so a time it
  // stamps must lie between them.
  std::string start() {
    ::testing::internal::CaptureStderr();
    before_ms_ = system_wall_ms();
    ctx_ = build_hub_context(state_.path(), "http://127.0.0.1:1");
    after_ms_ = system_wall_ms();
    return ::testing::internal::GetCapturedStderr();
  }

  // Names of the copies made of damaged files. The folder must exist, which write() sees to; the
  // iterator throws otherwise.
  Texts aside() const {
    Texts names;
    for (const auto& entry : std::filesystem::directory_iterator(path().parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("alarms.jsonl.damaged-")) names.push_back(name);
    }
    return names;
  }

  testing_support::TempDir state_;
  std::shared_ptr<HubContext> ctx_;
  std::int64_t before_ms_ = 0;
  std::int64_t after_ms_ = 0;
};

TEST_F(CarriedJournal, ActiveFloodsUnconfirmedClosesAndWaitingReportsComeBack) {
  AlarmJournal journal = sample_journal();
  // Recent enough to be kept: the start drops what is older than a day.
  const std::int64_t now = system_wall_ms();
  // Moves the flood times by the same distance, so their gaps stay: the cleared flood ends 30 s
  // before now, well within the day. The closes need no shift, as the start overwrites their
  // times.
  for (auto& flood : journal.floods.floods) {
    flood.since_ms += now - T0;
    flood.last_ms += now - T0;
    if (flood.cleared_ms) *flood.cleared_ms += now - T0;
  }
  // An outcome is part of the flood book too, so it has to be recent for the comparison below.
  journal.floods.closed.at("C3").done_ms = now;
  write(alarm_journal_text(journal));
  const std::string log = start();
  // One active, not two: the cleared flood is carried along but left out of the count.
  EXPECT_NE(log.find("alarms: carried over from before the start: 1 active flood(s), 2 unconfirmed close(s) to send "
                     "again, 2 report(s) for the cloud"),
            std::string::npos)
      << log;
  EXPECT_EQ(ctx_->floods.unshared(), journal.floods);
  const auto& closes = ctx_->close_records.unshared();
  ASSERT_EQ(closes.size(), 2u);
  for (const auto& [id, record] : closes) {
    // Not sent in this run yet: the LinkTap task sends each at once, and its retries begin afresh.
    EXPECT_EQ(record.attempts, 0u) << id;
    EXPECT_GE(record.first_issue_ms, before_ms_) << id;
    EXPECT_LE(record.first_issue_ms, after_ms_) << id;
    EXPECT_FALSE(record.alerted) << id;
    EXPECT_EQ(record.kind, journal.closes.at(id).kind) << id;
    EXPECT_EQ(record.alarm_id, journal.closes.at(id).alarm_id) << id;
  }
  const auto& queue = ctx_->sensor_forward_queue.unshared();
  ASSERT_EQ(queue.size(), 2u);
  // The older report is still in front, which shows that pushing to the queue's front kept the
  // order.
  EXPECT_EQ(queue[0].alarm_id, id_a);
  EXPECT_EQ(queue[0].event.params, journal.forwards[0].event.params);
  EXPECT_TRUE(queue[1].durable);
  EXPECT_TRUE(aside().empty());
}

// Three lines: one good, one that is no JSON, one without its end. Two are refused and one kept,
// and the copy must match the original byte for byte.
TEST_F(CarriedJournal, ADamagedFileIsCopiedAsideAndItsGoodLinesKept) {
  const std::string good =
      fmt::format(R"({{"flood":{{"id":"{}","sensor":"s1","sinceMs":{}}}}})", id_a, system_wall_ms());
  // The last piece is refused for its missing line break before its JSON is looked at, hence "cut
  // short" in the log.
  const std::string text = good + "\n" + "\x01\xff garbage\n" + R"({"close":{"devId":"A1","kind":"manual","fir)";
  write(text);
  const std::string log = start();
  EXPECT_NE(log.find(fmt::format("alarms: 2 damaged line(s) in {} left out, 1 record(s) kept; the file as it was is ",
                                 path().string())),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("alarms: line 3: cut short"), std::string::npos) << log;
  ASSERT_EQ(ctx_->floods.unshared().floods.size(), 1u);
  EXPECT_EQ(ctx_->floods.unshared().floods[0].id, id_a);
  EXPECT_TRUE(ctx_->close_records.unshared().empty());
  const Texts copies = aside();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(testing_support::read_file(path().parent_path() / copies[0]), text);
  EXPECT_NE(log.find(copies[0]), std::string::npos) << log;
  // The file itself stays until the next write replaces it.
  EXPECT_EQ(testing_support::read_file(path()), text);
}

// Neither a log line nor an empty file may result: the journal appears with the first save.
TEST_F(CarriedJournal, NoFileIsAQuietStart) {
  EXPECT_EQ(start().find("alarms:"), std::string::npos);
  EXPECT_TRUE(ctx_->floods.unshared().floods.empty());
  EXPECT_FALSE(std::filesystem::exists(path()));
}

// Saves from a live context and reads the file back, then makes a write fail and checks that the
// next one, with the obstacle gone, succeeds.
TEST(AlarmJournalWrite, TheFileHoldsWhatTheHubHoldsAndAFailedWriteSaysWhy) {
  ValveTestHub hub;
  // The id links the flood, its close and the queued report, and must survive in the last of
  // these.
  const std::string id = raise_flood(hub.ctx->floods.unshared(), "s1", "flood.alarm", T0)->id;
  hub.ctx->close_records.unshared()["A1"] = CloseRecord{T0, T0, 1, CloseKind::flood, false, id};
  QueuedSensorEvent kept{{"v1", "flood.alarm", "s1", "s3cret", {}}, T0, 0, id, true};
  QueuedSensorEvent measured{{"v1", "temperature.measurement", "s1", "s3cret", {{"tC", "20"}}}, T0, 0};
  hub.ctx->sensor_forward_queue.unshared() = {kept, measured};
  ASSERT_TRUE(hub.run(save_alarm_journal(*hub.ctx)));

  const auto read = read_alarm_journal_text(testing_support::read_file(alarm_journal_path(hub.state.path())));
  EXPECT_TRUE(read.damaged.empty());
  EXPECT_EQ(read.journal.floods, hub.ctx->floods.unshared());
  EXPECT_EQ(read.journal.closes, hub.ctx->close_records.unshared());
  // A measurement is not worth a write: only the other report is on disk.
  ASSERT_EQ(read.journal.forwards.size(), 1u);
  EXPECT_EQ(read.journal.forwards[0].alarm_id, id);

  // A write that cannot be made (here: a folder where the temporary file goes) says so.
  std::filesystem::path temp = alarm_journal_path(hub.state.path());
  // The name under which the new text is first written; a directory there cannot be opened as a
  // file.
  temp += ".tmp";
  std::filesystem::create_directory(temp);
  const auto failed = hub.run(save_alarm_journal(*hub.ctx));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("could not write ")) << failed.error();
  std::filesystem::remove(temp);
  // The failed call did not advance the written count, so this one does not return early but
  // writes.
  EXPECT_TRUE(hub.run(save_alarm_journal(*hub.ctx)));
}

// Holds the lock to line two saves up behind it, changing the floods between the calls.
TEST(AlarmJournalWrite, AWriteWaitingForAnotherIsDoneWithTheNextThatTookItsChange) {
  ValveTestHub hub;
  // A write in progress: the journal's lock is held.
  auto writing = hub.run(hub.ctx->alarm_journal_lock.lock());
  auto first = hub.start(save_alarm_journal(*hub.ctx));
  (void)raise_flood(hub.ctx->floods.unshared(), "s1", "flood.alarm", T0);
  auto second = hub.start(save_alarm_journal(*hub.ctx));
  writing.release();
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  // One write took both changes: the flood raised after the first call is on disk.
  const auto read = read_alarm_journal_text(testing_support::read_file(alarm_journal_path(hub.state.path())));
  ASSERT_EQ(read.journal.floods.floods.size(), 1u);
  // Two calls count two changes, and a write records the count it read before copying, so the end
  // value is 2.
  EXPECT_EQ(hub.ctx->alarm_changes_written, 2u);
}

}  // namespace
}  // namespace hub
