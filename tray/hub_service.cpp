#include "tray/hub_service.hpp"

#include <cstdio>
#include <thread>

#include "common/systemd_manager.hpp"

namespace tray {

bool service_installed() {
  const auto systemd = common::SystemdManager::connect(false);
  if (!systemd) return false;
  // "not-found" is systemd's answer for a name without a unit file; "loaded", "masked",
  // "bad-setting" and "error" all mean a unit file is there.
  const auto state = systemd->unit_state(common::hub_unit);
  return state && state->present();
}

std::expected<void, std::string> change_hub_service(std::string_view action) {
  if (action != "start" && action != "stop") {
    return std::unexpected("unknown service action '" + std::string(action) + "'");
  }
  // systemd asks polkit, which asks the user through the desktop's authentication agent.
  const auto systemd = common::SystemdManager::connect(true);
  if (!systemd) return std::unexpected(systemd.error());
  return action == "start" ? systemd->start(common::hub_unit) : systemd->stop(common::hub_unit);
}

std::string service_refusal_line(std::string_view action, std::string_view detail) {
  return "ovik-hub-tray: could not " + std::string(action) + " the hub service: " + std::string(detail) + "\n";
}

void run_sc_elevated(std::string_view action) {
  try {
    std::thread([action = std::string(action)] {
      if (auto done = change_hub_service(action); !done) {
        std::fputs(service_refusal_line(action, done.error()).c_str(), stderr);
      }
    }).detach();
  } catch (...) {
    // No thread, no command: like a command that could not be started, dropped.
  }
}

}  // namespace tray
