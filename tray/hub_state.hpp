#pragma once

// From probe reports to the hub's state as the tray shows it: icon, tooltip, menu and notices.

#include <optional>
#include <string_view>

#include "tray/state_icon.hpp"
#include "tray/status_report.hpp"

namespace tray {

enum class HubState { Ok, NeedsSigning, Bad, Absent };

// The tooltip and first menu line for a state.
std::string_view state_text(HubState state);
// "Ok", "NeedsSigning", "Bad" or "Absent", as the standard-error line prints it.
std::string_view state_name(HubState state);

enum class Notice { Removed, Stopped, RunningAgain };

struct NoticeText {
  std::string_view title;
  std::string_view body;
};
NoticeText notice_text(Notice notice);

// What the tray remembers between reports. The two flags are never cleared.
struct StateTracker {
  bool running_seen = false;
  bool installed_seen = false;
  std::optional<Notice> bad_reason;  // Removed or Stopped, while the state is Bad
  std::optional<HubState> last_state;
};

// What one report means: the state, the notice to raise, and whether the state line is written.
struct ReportOutcome {
  HubState state = HubState::Absent;
  std::optional<Notice> notice;
  bool state_changed = false;  // also true on the first report
};
ReportOutcome track_report(StateTracker& tracker, const StatusReport& report);

// The tray's face, as the state rules drive it; the toolkit's errors stay inside.
class TrayUi {
 public:
  virtual ~TrayUi() = default;
  virtual void set_icon(const RgbaIcon& icon) = 0;
  virtual void set_tooltip(std::string_view text) = 0;
  virtual void set_status_text(std::string_view text) = 0;
  virtual void set_start_enabled(bool enabled) = 0;
  virtual void set_stop_enabled(bool enabled) = 0;
  virtual void show_notification(Notice notice) = 0;
  virtual void write_stderr(std::string_view line) = 0;
};

// Derives the state, remembers it, shows it on every report, writes the state line when it changed
// and raises the notice the change calls for.
void apply_report(StateTracker& tracker, TrayUi& ui, const StatusReport& report);

}  // namespace tray
