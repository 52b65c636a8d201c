/*
 * Turns each probe report into a hub state and decides what the user is told about it.
 * apply_report passes the report to track_report, which compares it with the tracker's memory and
 * updates that memory, then pushes the outcome to the TrayUi. The display is refreshed on every
 * report, while the state line and the notice depend on what came before, so reports must arrive
 * in order and share one tracker.
 */
#include "tray/hub_state.hpp"

#include <string>

namespace tray {

// The returned views point at string literals, so they stay valid for the whole run. The switch
// has no default, which lets the compiler warn when an enumerator is added without a text.
std::string_view state_text(HubState state) {
  switch (state) {
    case HubState::Ok:
      return "Saltwhistler hub — watching this boat";
    case HubState::NeedsSigning:
      return "Saltwhistler hub — running, but not signed to a boat";
    case HubState::Bad:
      return "Saltwhistler hub — NOT running. This boat is not being watched.";
    case HubState::Absent:
      break;
  }
  return "Saltwhistler hub — not installed on this computer";
}

std::string_view state_name(HubState state) {
  switch (state) {
    case HubState::Ok:
      return "Ok";
    case HubState::NeedsSigning:
      return "NeedsSigning";
    case HubState::Bad:
      return "Bad";
    case HubState::Absent:
      break;
  }
  return "Absent";
}

NoticeText notice_text(Notice notice) {
  switch (notice) {
    case Notice::Removed:
      return {"The hub was removed",
              "Your security software has removed the Saltwhistler hub, so this boat is no longer being watched. "
              "Open your antivirus, find the blocked or quarantined item named ovik-hub, and choose Allow or "
              "Restore. Then reinstall the hub."};
    case Notice::Stopped:
      return {"The hub has stopped",
              "The Saltwhistler hub is installed but not running, so this boat is not being watched. Use Start "
              "hub from this menu, or restart the computer."};
    case Notice::RunningAgain:
      break;
  }
  return {"The hub is running again", "Saltwhistler is watching this boat again."};
}

ReportOutcome track_report(StateTracker& tracker, const StatusReport& report) {
  // Recorded before the state is derived and never cleared: an empty report after this one gives
  // Bad, not Absent.
  if (report.exe_present || report.service_present) tracker.installed_seen = true;

  ReportOutcome outcome;
  // An answering hub outranks the file and service checks, so it counts as running even when
  // neither was found.
  if (report.reachable) {
    tracker.running_seen = true;
    outcome.state = report.registered ? HubState::Ok : HubState::NeedsSigning;
  } else if (report.exe_present || report.service_present || tracker.running_seen || tracker.installed_seen) {
    outcome.state = HubState::Bad;
  } else {
    outcome.state = HubState::Absent;
  }

  const std::optional<HubState> last = tracker.last_state;
  if (!last) {
    // A hub that is already down at start is announced with the next report.
  } else if (outcome.state == HubState::Bad) {
    // Only the executable tells a stopped hub from a removed one; the service may outlive it.
    const Notice reason = report.exe_present ? Notice::Stopped : Notice::Removed;
    // An empty bad_reason equals no notice, so a hub that is down from the start is announced on
    // its second report. With three reports showing only the executable, the first leaves the
    // reason empty, the second raises Stopped and the third raises nothing. A changed reason is
    // announced even though the state stays Bad.
    if (!(*last == HubState::Bad && tracker.bad_reason == reason)) outcome.notice = reason;
    tracker.bad_reason = reason;
  } else {
    // Forgetting the reason lets the next outage be announced again, even for the same cause.
    tracker.bad_reason.reset();
    if (*last == HubState::Bad) outcome.notice = Notice::RunningAgain;
  }
  // An empty optional differs from any state, so the first report counts as a change. The
  // comparison uses the copy taken before last_state is overwritten.
  outcome.state_changed = last != outcome.state;
  tracker.last_state = outcome.state;
  return outcome;
}

void apply_report(StateTracker& tracker, TrayUi& ui, const StatusReport& report) {
  const ReportOutcome outcome = track_report(tracker, report);
  const HubState state = outcome.state;

  ui.set_icon(state_icon(state));
  ui.set_tooltip(state_text(state));
  ui.set_status_text(state_text(state));
  ui.set_start_enabled(state == HubState::Bad || state == HubState::Absent);
  ui.set_stop_enabled(state == HubState::Ok || state == HubState::NeedsSigning);

  if (outcome.state_changed) ui.write_stderr("ovik-hub-tray: " + std::string(state_name(state)) + "\n");
  if (outcome.notice) ui.show_notification(*outcome.notice);
}

}  // namespace tray
