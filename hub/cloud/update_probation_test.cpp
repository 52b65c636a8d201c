/*
 * Tests the update probation on real files in temporary folders, with the clock, cloud contact and
 * service results supplied as plain values. The first tests cover the marker's text and the file
 * and binary swaps beneath it. The Watch fixture then drives check_update_probation, the view of
 * the release on probation, and the Judge fixture drives judge_probation_end, the view of the
 * release before it. Both fixtures return the captured log, so a test compares the decision's
 * wording as well as the files left behind. State between calls lives in the marker file and the
 * fixture's fields.
 */
#include "hub/cloud/update_probation.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "hub/cloud/release_install_state.hpp"
#include "hub/cloud/update_files.hpp"
#include "hub/version.hpp"
#include "testing/folder_events.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_waits.hpp"

namespace {

namespace fs = std::filesystem;
using hub::ProbationMarker;
using testing_support::log_texts;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

TEST(ProbationMarker, record_writes_three_lines_and_marks_this_run) {
  TempDir base;
  hub::ReleaseInstallState state;
  ::testing::internal::CaptureStderr();
  // Ten minutes are 600'000 ms, so 1'700'000'000'000 gives the deadline 1700000600000. No FAILED
  // line is expected, since a count of zero is not written.
  hub::record_update_probation(base.path(), "0.3.62", state, 1'700'000'000'000);
  EXPECT_EQ(log_texts(::testing::internal::GetCapturedStderr()),
            "hub: 0.3.62 is on probation for 10 minutes - it must report to the cloud or be rolled back\n");
  EXPECT_EQ(read_file(base / "update.probation"),
            "FROM=" + std::string(hub::hub_version) + "\nTO=0.3.62\nDEADLINE=1700000600000\n");
  EXPECT_TRUE(state.probation_recorded);
}

TEST(ProbationMarker, record_for_the_running_version_does_nothing_and_a_failed_write_is_logged) {
  TempDir base;
  hub::ReleaseInstallState state;
  // Recording the running version returns before anything is written: a marker with equal FROM and
  // TO would not parse anyway.
  hub::record_update_probation(base.path(), hub::hub_version, state, 5);
  EXPECT_FALSE(fs::exists(base / "update.probation"));
  ::testing::internal::CaptureStderr();
  // The folder does not exist, so opening the temporary file fails with ENOENT; the unlink before
  // it lets that same error pass. The failure is only logged, as the function returns nothing to
  // its caller.
  hub::record_update_probation(base / "missing", "0.3.62", state, -5);
  EXPECT_EQ(log_texts(::testing::internal::GetCapturedStderr()),
            "hub: could not record the update probation (No such file or directory) - 0.3.62 installs WITHOUT a "
            "rollback\n");
}

// A file or link left at the temporary name (a crash, or put there) is replaced, never written
// through: the file it leads to keeps its content.
TEST(UpdateFiles, a_link_at_the_temporary_name_is_replaced_not_written_through) {
  // Both kinds of link matter: O_NOFOLLOW would stop a symbolic link but not a hard one, which
  // opens like any regular file. Removing the name first handles both.
  for (const bool hard : {false, true}) {
    TempDir dir;
    write_file(dir / "other", "keep me");
    if (hard) {
      ASSERT_EQ(::link((dir / "other").c_str(), (dir / "update.probation.tmp").c_str()), 0);
    } else {
      fs::create_symlink(dir / "other", dir / "update.probation.tmp");
    }
    ASSERT_TRUE(hub::replace_file(dir / "update.probation", "FROM=a\n")) << hard;
    EXPECT_EQ(read_file(dir / "update.probation"), "FROM=a\n") << hard;
    EXPECT_EQ(read_file(dir / "other"), "keep me") << hard;
    // symlink_status looks at the name itself, so even a dangling link left there would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "update.probation.tmp"))) << hard;
  }
}

TEST(ProbationMarker, parse_needs_from_to_and_a_deadline_and_two_versions) {
  struct Case {
    const char* text;
    std::optional<ProbationMarker> want;
  };
  // Spaces, tabs and a trailing carriage return are trimmed, unknown keys are skipped, and a line
  // splits at its first equals sign. The last of repeated keys wins, even when it does not read:
  // DEADLINE=1 followed by DEADLINE=soon rejects the marker. An empty line has no equals sign and
  // rejects it too, while the final newline adds no line. Keys are case-sensitive, and the
  // twenty-digit deadline does not fit in 64 bits. An unreadable FAILED merely counts as 0.
  const Case cases[] = {
      {"FROM=0.3.61\nTO=0.3.62\nDEADLINE=1700000600000\n", ProbationMarker{"0.3.61", "0.3.62", 1700000600000}},
      {" FROM = 0.3.61 \r\nTO=\t0.3.62\nDEADLINE= +600000 ", ProbationMarker{"0.3.61", "0.3.62", 600000}},
      {"TO=0.3.62\nFROM=0.3.61\nNOTE=x=y\nDEADLINE=-5\nDEADLINE=7\n", ProbationMarker{"0.3.61", "0.3.62", 7}},
      {"FROM=0.3.61\nTO=0.3.61\nDEADLINE=1\n", std::nullopt},
      {"FROM=0.3.61\n\nTO=0.3.62\nDEADLINE=1\n", std::nullopt},
      {"FROM=0.3.61\nTO=0.3.62\nDEADLINE=soon\n", std::nullopt},
      {"FROM=0.3.61\nTO=0.3.62\nDEADLINE=1\nDEADLINE=soon\n", std::nullopt},
      {"FROM=0.3.61\nTO=0.3.62\n", std::nullopt},
      {"FROM=\nTO=0.3.62\nDEADLINE=1\n", std::nullopt},
      {"from=0.3.61\nTO=0.3.62\nDEADLINE=1\n", std::nullopt},
      {"FROM=0.3.61\nTO=0.3.62\nDEADLINE=99999999999999999999\n", std::nullopt},
      {"FROM=0.3.61\nTO=0.3.62\nDEADLINE=7\nFAILED=2\n", ProbationMarker{"0.3.61", "0.3.62", 7, 2}},
      {"FROM=0.3.61\nTO=0.3.62\nDEADLINE=7\nFAILED=many\n", ProbationMarker{"0.3.61", "0.3.62", 7, 0}},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = hub::parse_probation_marker(c.text);
    // Stops on a mismatch, so that the field checks below never read an empty want.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(got->from, c.want->from);
      EXPECT_EQ(got->to, c.want->to);
      EXPECT_EQ(got->deadline, c.want->deadline);
      EXPECT_EQ(got->failed_runs, c.want->failed_runs) << c.text;
    }
  }
}

TEST(Rollback, puts_the_previous_binary_back_and_leaves_nothing_aside) {
  TempDir dir;
  write_file(dir / "ovik-hub", "new");
  write_file(dir / "ovik-hub.prev", "old");
  ASSERT_TRUE(hub::rollback_binary(dir / "ovik-hub"));
  EXPECT_EQ(read_file(dir / "ovik-hub"), "old");
  // The rename moves the previous binary instead of copying it, so its own name is gone
  // afterwards.
  EXPECT_FALSE(fs::exists(dir / "ovik-hub.prev"));
  EXPECT_FALSE(fs::exists(dir / "ovik-hub.rollback-tmp"));
  // The previous file is the running binary again: a second rollback has nothing to go back to.
  EXPECT_EQ(hub::rollback_binary(dir / "ovik-hub").error(), "there is no previous version to roll back to");
  EXPECT_EQ(read_file(dir / "ovik-hub"), "old");
}

// The end state alone could not tell a single replacing rename from moving the binary away and
// then putting the old one in its place. The folder's events can: the second way would leave a
// moment with no binary for the service to start.
TEST(Rollback, the_binarys_name_never_leaves_its_folder_while_the_previous_one_goes_back) {
  TempDir dir;
  write_file(dir / "ovik-hub", "new");
  write_file(dir / "ovik-hub.prev", "old");
  testing_support::FolderEvents events(dir.path());
  // Without a working watch, the check on the events would prove nothing.
  ASSERT_TRUE(events.watching());
  ASSERT_TRUE(hub::rollback_binary(dir / "ovik-hub"));
  EXPECT_FALSE(testing_support::FolderEvents::name_left(events.take(), "ovik-hub"));
  EXPECT_EQ(read_file(dir / "ovik-hub"), "old");
  EXPECT_FALSE(fs::exists(dir / "ovik-hub.rollback-tmp"));
}

TEST(Rollback, a_link_where_the_previous_binary_belongs_is_not_put_back) {
  TempDir dir;
  write_file(dir / "ovik-hub", "new");
  write_file(dir / "elsewhere", "not a hub");
  fs::create_symlink(dir / "elsewhere", dir / "ovik-hub.prev");
  // lstat reports the link itself and not the regular file it leads to, so the rollback stops
  // before it touches the binary.
  EXPECT_EQ(hub::rollback_binary(dir / "ovik-hub").error(), "there is no previous version to roll back to");
  EXPECT_EQ(read_file(dir / "ovik-hub"), "new");
  EXPECT_FALSE(fs::is_symlink(dir / "ovik-hub"));
}

TEST(Rollback, a_binary_that_cannot_be_moved_aside_stays) {
  TempDir dir;
  write_file(dir / "ovik-hub.prev", "old");
  // There is no current binary, so giving it the aside name fails with ENOENT. That step comes
  // before the rename, which is why the previous binary keeps its name.
  const auto failed = hub::rollback_binary(dir / "ovik-hub");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "could not move the current binary aside: No such file or directory");
  EXPECT_EQ(read_file(dir / "ovik-hub.prev"), "old");
}

// One reading of the marker with a clock, a cloud and a rollback of the test's choosing.
struct Watch {
  TempDir base;
  // By default the clock stands 100 seconds after the run's start at 900'000, and a contact of 0
  // means the cloud was never reached.
  std::int64_t now = 1'000'000;
  std::int64_t contact = 0;
  bool written_here = false;
  std::optional<std::string> rollback_error;
  // rollbacks counts attempts, failed ones included.
  int rollbacks = 0, restarts = 0;

  // Makes one reading and returns what it logged; an empty string means it logged nothing. The
  // callbacks read the fixture's fields when called, so a test can move the clock or the contact
  // between two readings of the same marker. The judge's path stays empty, so no judge file is
  // looked for.
  std::string check(const std::string& running = "0.3.62", std::int64_t started = 900'000) {
    hub::ProbationWatch w;
    w.base = base.path();
    w.running_version = running;
    w.started_ms = started;
    w.now_ms = [this] { return now; };
    w.last_cloud_contact_ms = [this] { return contact; };
    w.marker_written_here = [this] { return written_here; };
    w.rollback = [this]() -> std::expected<void, std::string> {
      ++rollbacks;
      if (rollback_error) return std::unexpected(*rollback_error);
      return {};
    };
    w.restart = [this] { ++restarts; };
    ::testing::internal::CaptureStderr();
    hub::check_update_probation(w);
    return log_texts(::testing::internal::GetCapturedStderr());
  }
  // Writes the marker text directly, which allows deadlines that are already past;
  // record_update_probation would put them ten minutes ahead.
  void mark(std::int64_t deadline, const std::string& to = "0.3.62") {
    write_file(base / "update.probation", "FROM=0.3.61\nTO=" + to + "\nDEADLINE=" + std::to_string(deadline) + "\n");
  }
  bool marked() const { return fs::exists(base / "update.probation"); }
};

TEST(ProbationWatch, a_marker_for_another_version_is_cleared) {
  Watch w;
  w.mark(2'000'000);
  // The deadline is still ahead and the cloud was not reached: the version is compared before
  // either of them counts.
  EXPECT_EQ(w.check("0.3.61"), "hub: clearing a probation marker for 0.3.62 while running 0.3.61 - nothing to watch\n");
  EXPECT_FALSE(w.marked());
}

TEST(ProbationWatch, the_run_that_wrote_the_marker_leaves_it_to_the_next) {
  Watch w;
  w.mark(2'000'000);
  // This flag is the only difference from the test above. Without it, the installing run, still on
  // 0.3.61, would clear the marker meant for 0.3.62.
  w.written_here = true;
  EXPECT_EQ(w.check("0.3.61"), "");
  EXPECT_TRUE(w.marked());
}

TEST(ProbationWatch, a_cloud_contact_since_the_start_ends_the_probation) {
  Watch w;
  w.mark(2'000'000);
  w.contact = 899'999;  // before this run started: it does not count
  EXPECT_EQ(w.check(), "");
  EXPECT_TRUE(w.marked());
  // A contact in the very millisecond of the start counts, as the comparison is inclusive.
  w.contact = 900'000;
  EXPECT_EQ(w.check(), "hub: 0.3.62 reported to the cloud - probation over, it is the version now\n");
  EXPECT_FALSE(w.marked());
  EXPECT_EQ(w.rollbacks, 0);
}

TEST(ProbationWatch, at_the_deadline_without_the_cloud_the_version_is_skip_listed_and_rolled_back) {
  Watch w;
  w.mark(1'000'001);
  EXPECT_EQ(w.check(), "");  // one millisecond early
  EXPECT_EQ(w.rollbacks, 0);
  // The deadline itself is already too late: only a clock below it keeps waiting.
  w.now = 1'000'001;
  EXPECT_EQ(w.check(),
            "hub: 0.3.62 never reported to the cloud within 10 minutes - ROLLING BACK to 0.3.61\n"
            "hub: rolled back to 0.3.61; restarting into it\n");
  EXPECT_EQ(w.rollbacks, 1);
  EXPECT_EQ(w.restarts, 1);
  EXPECT_FALSE(w.marked());
  // The version is skip-listed before the rollback is tried, so the entry does not depend on how
  // the rollback ends.
  EXPECT_EQ(read_file(w.base / "update.skip"), "0.3.62\n");
}

TEST(ProbationWatch, a_failed_rollback_is_logged_and_the_marker_deleted_all_the_same) {
  Watch w;
  w.mark(5);
  w.rollback_error = "there is no previous version to roll back to";
  EXPECT_EQ(w.check(),
            "hub: 0.3.62 never reported to the cloud within 10 minutes - ROLLING BACK to 0.3.61\n"
            "hub: could not roll back to 0.3.61 (there is no previous version to roll back to) - staying on 0.3.62\n");
  // The restart follows only a successful rollback; otherwise it would just start the same version
  // again.
  EXPECT_EQ(w.restarts, 0);
  // With the marker gone, the next reading finds nothing to act on and does not try the rollback
  // again.
  EXPECT_FALSE(w.marked());
  EXPECT_EQ(read_file(w.base / "update.skip"), "0.3.62\n");
}

TEST(ProbationWatch, a_marker_that_does_not_parse_is_never_acted_on) {
  // The numeric deadlines are long past, so a marker wrongly accepted would roll back at once. The
  // last text would parse by its keys, but the byte 0xff is not valid UTF-8 and the reading stops
  // before parsing.
  for (const char* text : {"FROM=0.3.62\nTO=0.3.62\nDEADLINE=5\n", "FROM=0.3.61\n\nTO=0.3.62\nDEADLINE=5\n",
                           "FROM=0.3.61\nTO=0.3.62\nDEADLINE=now\n", "FROM=0.3.61\nTO=0.3.62\xff\nDEADLINE=5\n"}) {
    Watch w;
    write_file(w.base / "update.probation", text);
    EXPECT_EQ(w.check(), "") << text;
    // An unreadable marker is left in place, unlike one for another version, which is removed.
    EXPECT_EQ(read_file(w.base / "update.probation"), text);
    EXPECT_EQ(w.rollbacks, 0);
  }
  // No marker file at all is the ordinary case, and it passes without a log line.
  Watch none;
  EXPECT_EQ(none.check(), "");
}

// The install keeps the previous release under the judge's name too, the same file; the probation
// ends with it, however it ends.
TEST(ProbationJudge, the_previous_release_is_the_judge_for_as_long_as_the_probation_runs) {
  for (const bool reached_the_cloud : {true, false}) {
    TempDir base, bin;
    write_file(bin / "ovik-hub", "new");
    write_file(bin / "ovik-hub.prev", "old");
    hub::ReleaseInstallState state;
    ::testing::internal::CaptureStderr();
    // Passing the binary is what creates the judge's name. The deadline becomes 1'000'000 +
    // 600'000 = 1'600'000, exactly where the clock below stands when the cloud is not reached.
    hub::record_update_probation(base.path(), "0.3.62", state, 1'000'000, bin / "ovik-hub");
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(hub::probation_judge_path(bin / "ovik-hub"), bin / "ovik-hub.judge");
    struct stat judge {
    }, previous{};
    ASSERT_EQ(::stat((bin / "ovik-hub.judge").c_str(), &judge), 0);
    ASSERT_EQ(::stat((bin / "ovik-hub.prev").c_str(), &previous), 0);
    // Names in one folder with the same inode number are one file, so the judge still exists after
    // a rollback renames the .prev file away.
    EXPECT_EQ(judge.st_ino, previous.st_ino) << "a second name, not a copy";

    hub::ProbationWatch w;
    w.base = base.path();
    w.running_version = "0.3.62";
    w.started_ms = 1'000'000;
    // One pass ends by cloud contact a millisecond after the start, the other by reaching the
    // deadline with no contact.
    w.now_ms = [reached_the_cloud] { return reached_the_cloud ? 1'000'001 : 1'600'000; };
    w.last_cloud_contact_ms = [reached_the_cloud] { return reached_the_cloud ? 1'000'001 : 0; };
    w.marker_written_here = [] { return false; };
    w.rollback = []() -> std::expected<void, std::string> { return {}; };
    w.restart = [] {};
    w.judge = bin / "ovik-hub.judge";
    ::testing::internal::CaptureStderr();
    hub::check_update_probation(w);
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(base / "update.probation")) << reached_the_cloud;
    EXPECT_FALSE(fs::exists(bin / "ovik-hub.judge")) << reached_the_cloud;
  }
}

// The release before the one on probation judges each end of the service's run, as systemd
// reports it after a stop.
struct Judge {
  TempDir base, bin;
  std::int64_t now = 1'000'000;

  // Sets up the folder as an install leaves it: the new binary, and the previous one under two
  // names. EXPECT is used because gtest's ASSERT macros return from the function, which a
  // constructor does not allow.
  Judge() {
    write_file(bin / "ovik-hub", "new");
    write_file(bin / "ovik-hub.prev", "old");
    EXPECT_EQ(::link((bin / "ovik-hub.prev").c_str(), (bin / "ovik-hub.judge").c_str()), 0);
  }
  // The default deadline is 600'000 ms after the fixture's clock, so failed runs are counted
  // unless a test chooses an earlier one.
  void mark(std::int64_t deadline = 1'600'000, const std::string& from = "0.3.61") {
    write_file(base / "update.probation", "FROM=" + from + "\nTO=0.3.62\nDEADLINE=" + std::to_string(deadline) + "\n");
  }
  // Judges one end of a run as release 0.3.61, which matches the marker's default FROM. Each call
  // starts from a fresh ProbationJudge, so the count of failed runs carries over only through the
  // marker file.
  std::string judge(hub::ServiceRunEnd end) {
    hub::ProbationJudge j{base.path(), bin / "ovik-hub", "0.3.61", now, std::move(end)};
    ::testing::internal::CaptureStderr();
    hub::judge_probation_end(j);
    return log_texts(::testing::internal::GetCapturedStderr());
  }
  std::string marker() const {
    return fs::exists(base / "update.probation") ? read_file(base / "update.probation") : "(none)";
  }
  // Both halves are needed: the old content must be under the binary's name, and the .prev name
  // must have been used up by the rename.
  bool rolled_back() const { return read_file(bin / "ovik-hub") == "old" && !fs::exists(bin / "ovik-hub.prev"); }
};

// Result, code and status in that order, which the log shows as "signal (dumped SEGV)".
const hub::ServiceRunEnd crashed{"signal", "dumped", "SEGV"};

TEST(ProbationJudge, the_third_failed_run_rolls_the_release_back_for_systemd_to_start) {
  Judge j;
  j.mark();
  EXPECT_EQ(j.judge(crashed),
            "hub: 0.3.62 failed a run on probation: signal (dumped SEGV) - 1 of 3 before it is rolled back\n");
  // The marker is rewritten with the same versions and deadline, so a failed run does not extend
  // the probation.
  EXPECT_EQ(j.marker(), "FROM=0.3.61\nTO=0.3.62\nDEADLINE=1600000\nFAILED=1\n");
  EXPECT_EQ(j.judge({"watchdog", "killed", "ABRT"}),
            "hub: 0.3.62 failed a run on probation: watchdog (killed ABRT) - 2 of 3 before it is rolled back\n");
  EXPECT_FALSE(j.rolled_back());
  // The marker holds 2, so this run makes 3, which is no longer below the limit. The kinds of
  // failure differ on purpose: they share one count.
  EXPECT_EQ(j.judge({"timeout", "killed", "TERM"}),
            "hub: 0.3.62 failed 3 runs on probation (the last: timeout (killed TERM)) - ROLLING BACK to 0.3.61\n"
            "hub: rolled back to 0.3.61; the service starts it again\n");
  EXPECT_TRUE(j.rolled_back());
  EXPECT_EQ(j.marker(), "(none)");
  EXPECT_FALSE(fs::exists(j.bin / "ovik-hub.judge"));
  EXPECT_EQ(read_file(j.base / "update.skip"), "0.3.62\n");
}

TEST(ProbationJudge, what_is_not_its_to_judge_changes_nothing) {
  struct Case {
    const char* what;
    bool marked;
    std::string from;
    hub::ServiceRunEnd end;
  } cases[] = {
      {"no probation", false, "0.3.61", crashed},
      {"another release's probation", true, "0.3.60", crashed},
      {"a stop asked for", true, "0.3.61", {"success", "exited", "0"}},
      {"systemd said nothing", true, "0.3.61", {}},
  };
  for (const auto& c : cases) {
    Judge j;
    if (c.marked) j.mark(1'600'000, c.from);
    const std::string before = j.marker();
    // Four ends are one more than the three that would roll back, so a run counted by mistake
    // would show in the log, the marker or the binary.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(j.judge(c.end), "") << c.what;
    EXPECT_EQ(j.marker(), before) << c.what;
    EXPECT_EQ(read_file(j.bin / "ovik-hub"), "new") << c.what;
    // The judge's name has to stay, since the probation it serves has not been ended here.
    EXPECT_TRUE(fs::exists(j.bin / "ovik-hub.judge")) << c.what;
  }
}

TEST(ProbationJudge, a_failed_run_past_the_deadline_rolls_back_at_once) {
  Judge j;
  // The deadline equals the clock, which already counts as past. The first failed run therefore
  // rolls back, although one is below the limit of three.
  j.mark(1'000'000);
  EXPECT_EQ(j.judge({"exit-code", "exited", "1"}),
            "hub: 0.3.62 failed a run on probation (exit-code (exited 1)) past its deadline - ROLLING BACK to 0.3.61\n"
            "hub: rolled back to 0.3.61; the service starts it again\n");
  EXPECT_TRUE(j.rolled_back());
  EXPECT_EQ(read_file(j.base / "update.skip"), "0.3.62\n");
}

TEST(ProbationJudge, a_rollback_that_cannot_be_done_is_logged_and_the_probation_ends) {
  Judge j;
  j.mark(1'000'000);
  // The judge's name still leads to the old release's data, but rollback_binary looks only for the
  // .prev name.
  fs::remove(j.bin / "ovik-hub.prev");
  EXPECT_EQ(j.judge(crashed),
            "hub: 0.3.62 failed a run on probation (signal (dumped SEGV)) past its deadline - ROLLING BACK to 0.3.61\n"
            "hub: could not roll back to 0.3.61 (there is no previous version to roll back to) - staying on 0.3.62\n");
  // The marker goes even though the rollback failed, so later failed runs of 0.3.62 are no longer
  // judged.
  EXPECT_EQ(j.marker(), "(none)");
  EXPECT_EQ(read_file(j.bin / "ovik-hub"), "new");
}

}  // namespace
