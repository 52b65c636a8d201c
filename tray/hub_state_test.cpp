/*
 * Feeds sequences of probe reports through apply_report and checks what a recording UI received
 * after each one. A sequence keeps one tracker and one UI throughout, because the expected result
 * of a report depends on the reports before it. Separate tests pin the wording and check that
 * unchanged states are still shown again.
 */
#include "tray/hub_state.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tray/testing_ui.hpp"

namespace tray {
namespace {

// Reports by what they hold: R reachable, G registered, E executable, S service.
StatusReport report(std::string_view flags) {
  // Each letter sets one field wherever it stands, and an empty string gives a report with nothing
  // found. "RG" is a hub that answers and is registered; "ES" is one that is installed but silent.
  return {.reachable = flags.find('R') != std::string_view::npos,
          .registered = flags.find('G') != std::string_view::npos,
          .exe_present = flags.find('E') != std::string_view::npos,
          .service_present = flags.find('S') != std::string_view::npos};
}

// One report and what it must produce. An empty notice means that none may be raised, and
// state_line tells whether the state is written to standard error.
struct Step {
  std::string_view report;
  HubState state;
  std::optional<Notice> notice;
  bool state_line;
};

// Steps run in order against the same tracker; the name appears in the failure trace.
struct Sequence {
  std::string name;
  std::vector<Step> steps;
};

using enum HubState;
constexpr auto removed = Notice::Removed;
constexpr auto stopped = Notice::Stopped;
constexpr auto again = Notice::RunningAgain;

// In the reinstall sequence, "S" after "RG" gives removed because the executable is gone. "ES"
// then changes the reason to stopped without a new state line, since the state was already Bad,
// and "RGES" announces that the hub runs again.
TEST(HubState, ReportSequencesGiveTheirStatesNoticesAndLines) {
  const std::vector<Sequence> sequences = {
      {"down at start: announced with the second report, once",
       {{"E", Bad, {}, true}, {"E", Bad, stopped, false}, {"E", Bad, {}, false}}},
      {"removed, reinstalled, running again",
       {{"RG", Ok, {}, true}, {"S", Bad, removed, true}, {"ES", Bad, stopped, false}, {"RGES", Ok, again, true}}},
      {"absent, then running unsigned", {{"", Absent, {}, true}, {"R", NeedsSigning, {}, true}}},
      {"seen running once: never absent again",
       {{"R", NeedsSigning, {}, true}, {"", Bad, removed, true}, {"", Bad, {}, false}}},
      {"first report bad, then answering: running again without a stop notice",
       {{"S", Bad, {}, true}, {"RG", Ok, again, true}}},
      {"absent, then installed while not answering yet",
       {{"", Absent, {}, true}, {"", Absent, {}, false}, {"E", Bad, stopped, true}}},
      {"signed, unsigned, signed: no notice",
       {{"RG", Ok, {}, true}, {"R", NeedsSigning, {}, true}, {"RG", Ok, {}, true}}},
      {"the same reason over many reports: one notice",
       {{"RG", Ok, {}, true},
        {"E", Bad, stopped, true},
        {"ES", Bad, {}, false},
        {"E", Bad, {}, false},
        {"ES", Bad, {}, false}}},
      {"first report bad with the executable gone: the reason comes with the second",
       {{"S", Bad, {}, true}, {"S", Bad, removed, false}, {"ES", Bad, stopped, false}, {"S", Bad, removed, false}}},
      {"a hub that stops with its executable in place has stopped", {{"RGE", Ok, {}, true}, {"E", Bad, stopped, true}}},
      {"running again clears the reason",
       {{"RG", Ok, {}, true}, {"E", Bad, stopped, true}, {"R", NeedsSigning, again, true}, {"E", Bad, stopped, true}}},
  };
  for (const auto& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    // Created anew for each sequence, since what the tracker has seen would otherwise turn a later
    // Absent into Bad.
    StateTracker tracker;
    RecordingUi ui;
    for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
      const Step& step = sequence.steps[i];
      SCOPED_TRACE("report " + std::to_string(i + 1) + " '" + std::string(step.report) + "'");
      // Notices and lines accumulate in the recorder, so they are emptied before each report to
      // leave just what this step caused. The tracker is deliberately left alone.
      ui.notices.clear();
      ui.stderr_text.clear();
      apply_report(tracker, ui, report(step.report));

      EXPECT_EQ(tracker.last_state, step.state);
      EXPECT_EQ(ui.tooltip, state_text(step.state));
      EXPECT_EQ(ui.status_text, state_text(step.state));
      // Start is offered when the hub is down or absent and stop in the other two states, so
      // exactly one of them is enabled.
      const bool down = step.state == Bad || step.state == Absent;
      EXPECT_EQ(ui.start_enabled, down);
      EXPECT_EQ(ui.stop_enabled, !down);
      // Stops here if no icon was set, because the next check dereferences the optional.
      ASSERT_TRUE(ui.icon.has_value());
      EXPECT_EQ(ui.icon->pixels, state_icon(step.state).pixels);
      // Comparing whole vectors catches a duplicate notice as well as a missing or wrong one.
      EXPECT_EQ(ui.notices, step.notice ? std::vector{*step.notice} : std::vector<Notice>{});
      EXPECT_EQ(ui.stderr_text, step.state_line ? "ovik-hub-tray: " + std::string(state_name(step.state)) + "\n" : "");
    }
  }
}

TEST(HubState, EveryReportShowsTheStateAgain) {
  StateTracker tracker;
  RecordingUi ui;
  for (int i = 0; i < 3; ++i) apply_report(tracker, ui, report("RG"));
  // The state changes just on the first of the three reports, yet the icon must be set each time.
  EXPECT_EQ(ui.icon_sets, 3);
}

// The sequence test compares the UI with state_text and state_name themselves, so a wrong wording
// would pass there; the literals here are what pins it.
TEST(HubState, TextsAndNames) {
  EXPECT_EQ(state_text(Ok), "Saltwhistler hub \u2014 watching this boat");
  EXPECT_EQ(state_text(NeedsSigning), "Saltwhistler hub \u2014 running, but not signed to a boat");
  EXPECT_EQ(state_text(Bad), "Saltwhistler hub \u2014 NOT running. This boat is not being watched.");
  EXPECT_EQ(state_text(Absent), "Saltwhistler hub \u2014 not installed on this computer");
  EXPECT_EQ(state_name(NeedsSigning), "NeedsSigning");
  EXPECT_EQ(notice_text(removed).title, "The hub was removed");
  EXPECT_EQ(notice_text(stopped).title, "The hub has stopped");
  EXPECT_EQ(notice_text(again).title, "The hub is running again");
  EXPECT_EQ(notice_text(again).body, "Saltwhistler is watching this boat again.");
}

}  // namespace
}  // namespace tray
