#pragma once

// The tray knows the hub only from outside: its ping, its executable on disk and its service.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "tray/status_report.hpp"

namespace tray {

inline constexpr std::uint16_t hub_port = 8722;  // the hub's default http_port
inline constexpr std::chrono::seconds probe_timeout{5};
inline constexpr std::chrono::seconds pause_after_report{15};

// `reachable` and `registered` of one ping to 127.0.0.1 at `port`.
struct PingResult {
  bool reachable = false;
  bool registered = false;
};
PingResult ping_hub(std::uint16_t port, std::chrono::milliseconds timeout);

// Whether a 2xx ping body is a JSON object whose member "registered" is the boolean true.
bool ping_registered(std::string_view body);

// <ProgramData>/Saltwhistler/bin/ovik-hub; without a usable ProgramData, on the hub's own default
// state base.
std::filesystem::path hub_exe_path();

// Whether anything stands at `path`, whatever its kind; false on any error.
bool path_present(const std::filesystem::path& path);

// Ping, executable and service, in that order. Never fails: every failure is a false field.
StatusReport probe_hub();

// The poller thread's body: probe, send, pause, again; returns once a send fails.
void poll_loop(ReportSender sender);
// The same loop with its probe and its pause given.
void poll_loop(ReportSender sender, const std::function<StatusReport()>& probe,
               const std::function<void(std::chrono::seconds)>& pause);

}  // namespace tray
