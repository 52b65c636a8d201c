#pragma once

// The tray's event handler: reports in, menu choices out, at least every 400 ms.

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>

#include "tray/hub_state.hpp"
#include "tray/status_report.hpp"

namespace tray {

inline constexpr std::chrono::milliseconds loop_wake_interval{400};

// The menu, top to bottom, with separators after the status line and after Stop hub.
enum class MenuId : int { Status = 1, Start, Stop, Quit };
inline constexpr std::string_view checking_text = "Checking the hub…";
inline constexpr std::string_view start_text = "Start hub";
inline constexpr std::string_view stop_text = "Stop hub";
inline constexpr std::string_view quit_text = "Quit";

// What the loop does after a call: wait until an instant, or end with an exit code.
struct LoopControl {
  std::chrono::steady_clock::time_point wait_until{};
  std::optional<int> exit_code;
};

// Everything the handler owns for the life of the loop.
struct TrayContext {
  ReportReceiver reports;
  TrayUi& ui;                   // the tray icon and the menu items
  std::deque<int> menu_events;  // item identifiers of menu choices, filled by the toolkit
  std::deque<int> tray_events;  // clicks and scrolls on the icon, filled by the toolkit
  StateTracker tracker;
  std::function<void(std::string_view)> service_command;  // run_sc_elevated
  std::function<std::chrono::steady_clock::time_point()> now;
};

// One call of the loop's handler; it never blocks.
void handle_event(TrayContext& context, LoopControl& control);

}  // namespace tray
