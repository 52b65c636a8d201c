#pragma once

// The hub's systemd service as the tray sees and drives it, through the client of systemd's
// manager that it shares with the app (common/systemd_manager.hpp).

#include <expected>
#include <string>
#include <string_view>

namespace tray {

// Whether systemd knows the hub's unit, in any state (running, stopped, failed, disabled).
bool service_installed();

// Asks systemd to start ("start") or stop ("stop") the hub's unit and waits for its answer, which
// comes once polkit has asked the user; the job itself is not waited for. The error is systemd's.
std::expected<void, std::string> change_hub_service(std::string_view action);

// The standard-error line for a refused start or stop.
std::string service_refusal_line(std::string_view action, std::string_view detail);

// Starts the change on a thread of its own and returns at once: the UI never waits for the user's
// approval. A refusal becomes one line on standard error; nothing else is reported.
void run_sc_elevated(std::string_view action);

}  // namespace tray
