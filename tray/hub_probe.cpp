/*
 * Gathers what can be learnt of the hub from outside into one report, and repeats that for as long
 * as somebody receives it. A probe pings the hub's port, looks for the executable under the state
 * base and asks whether the service is installed. The public loop passes the real probe and a real
 * sleep to the general one, so tests can replace both.
 */
#include "tray/hub_probe.hpp"

#include <glib.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <thread>

#include "common/state_base.hpp"
#include "tray/hub_service.hpp"
#include "tray/ping_client.hpp"

namespace tray {

PingResult ping_hub(std::uint16_t port, std::chrono::milliseconds timeout) {
  const auto body = get_ping(port, timeout);
  // Only a missing body means unreachable; an empty one still counts as an answer, though not as
  // registered.
  if (!body) return {};
  return {.reachable = true, .registered = ping_registered(*body)};
}

bool ping_registered(std::string_view body) {
  const auto reply = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!reply.is_object()) return false;
  const auto member = reply.find("registered");
  // The type is checked before get, which would throw on a string or null.
  return member != reply.end() && member->is_boolean() && member->get<bool>();
}

std::filesystem::path hub_exe_path() {
  // An empty ProgramData would make the path relative to wherever the tray was started; the hub
  // reads an empty one as unset too.
  const char* program_data = std::getenv("ProgramData");
  std::filesystem::path base;
  if (program_data != nullptr && *program_data != '\0' && g_utf8_validate(program_data, -1, nullptr)) {
    base = program_data;
  } else {
    base = std::string(common::fallback_state_base);
  }
  return base / "Saltwhistler" / "bin" / "ovik-hub";
}

bool path_present(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // status follows links, so a link to nothing counts as absent.
  return !ec && std::filesystem::exists(status);
}

StatusReport probe_hub() {
  const PingResult ping = ping_hub(hub_port, probe_timeout);
  return {.reachable = ping.reachable,
          .registered = ping.registered,
          .exe_present = path_present(hub_exe_path()),
          .service_present = service_installed()};
}

void poll_loop(ReportSender sender) {
  poll_loop(std::move(sender), probe_hub, [](std::chrono::seconds pause) { std::this_thread::sleep_for(pause); });
}

void poll_loop(ReportSender sender, const std::function<StatusReport()>& probe,
               const std::function<void(std::chrono::seconds)>& pause) {
  for (;;) {
    // Sending comes before the pause, so a receiver that has gone ends the loop without a further
    // wait.
    if (!sender.send(probe())) return;
    pause(pause_after_report);
  }
}

}  // namespace tray
