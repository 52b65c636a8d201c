#include "tray/tray_loop.hpp"

namespace tray {

void handle_event(TrayContext& context, LoopControl& control) {
  control.wait_until = context.now() + loop_wake_interval;

  while (auto report = context.reports.try_receive()) apply_report(context.tracker, context.ui, *report);

  // One menu choice a call; the next waits for the next call, at most 400 ms away.
  if (!context.menu_events.empty()) {
    const int id = context.menu_events.front();
    context.menu_events.pop_front();
    if (id == static_cast<int>(MenuId::Quit)) {
      control.exit_code = 0;
    } else if (id == static_cast<int>(MenuId::Start)) {
      context.service_command("start");
    } else if (id == static_cast<int>(MenuId::Stop)) {
      context.service_command("stop");
    }
  }

  // The tray reacts to no click of its own; opening the menu is the toolkit's.
  context.tray_events.clear();
}

}  // namespace tray
