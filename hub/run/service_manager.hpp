#pragma once

// The service manager as the hub's service entry sees it: a dispatcher that runs the service's main
// function on a thread of its own and delivers control requests to a registered handler, and status
// reports. On Linux the manager is systemd with a Type=notify unit: the reports go to its notify
// socket and the stop request arrives as SIGTERM.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace hub {

// Service types, states, accepted controls, control codes and handler answers, numbered as the
// service status record has always numbered them.
inline constexpr std::uint32_t service_win32_own_process = 0x10;

inline constexpr std::uint32_t service_stopped = 1;
inline constexpr std::uint32_t service_start_pending = 2;
inline constexpr std::uint32_t service_stop_pending = 3;
inline constexpr std::uint32_t service_running = 4;
inline constexpr std::uint32_t service_continue_pending = 5;
inline constexpr std::uint32_t service_pause_pending = 6;
inline constexpr std::uint32_t service_paused = 7;

inline constexpr std::uint32_t service_accept_stop = 0x1;
inline constexpr std::uint32_t service_accept_shutdown = 0x4;

inline constexpr std::uint32_t service_control_stop = 1;
inline constexpr std::uint32_t service_control_pause = 2;
inline constexpr std::uint32_t service_control_continue = 3;
inline constexpr std::uint32_t service_control_interrogate = 4;
inline constexpr std::uint32_t service_control_shutdown = 5;

inline constexpr std::uint32_t no_error = 0;
inline constexpr std::uint32_t error_call_not_implemented = 120;

struct ServiceStatus {
  std::uint32_t service_type = 0;
  std::uint32_t current_state = 0;
  std::uint32_t controls_accepted = 0;
  std::uint32_t win32_exit_code = 0;
  std::uint32_t service_specific_exit_code = 0;
  std::uint32_t check_point = 0;
  std::uint32_t wait_hint = 0;
};

// The service's main function, called on a thread of its own with the start arguments (the service
// name first).
using ServiceMainFunction = void (*)(std::uint32_t argc, char** argv);

// The control handler: control code, event type, event data, the context given at registration →
// the answer (no_error, error_call_not_implemented, …).
using ServiceControlHandler = std::uint32_t (*)(std::uint32_t control, std::uint32_t event_type, void* event_data,
                                                void* context);

// Names a registered handler when reporting status.
struct ServiceStatusHandle {
  std::string service_name;
};

// Runs `service_main` on its own thread and delivers control requests to the handler it registers,
// on the calling thread, until `service_main` returns. Fails with a plain sentence when the process
// was not started by the service manager (no notify socket) or the dispatcher cannot start.
//
// SIGTERM and SIGINT are blocked in every thread of the process from here on and are read by the
// dispatcher alone: SIGTERM becomes stop, or shutdown while the system is shutting down; SIGINT
// becomes stop. They stay blocked after it returns, so a late SIGTERM cannot kill the process on
// its way out. A blocked mask is inherited across exec: a program the hub starts must be given an
// empty signal mask (posix_spawnattr_setsigmask, or pthread_sigmask in the child before exec).
std::expected<void, std::string> start_service_ctrl_dispatcher(std::string_view service_name,
                                                               ServiceMainFunction service_main);

// Registers the control handler of the service the dispatcher runs.
std::expected<ServiceStatusHandle, std::string> register_service_ctrl_handler(std::string_view service_name,
                                                                              ServiceControlHandler handler,
                                                                              void* context);

// Reports the service's status to the service manager.
std::expected<void, std::string> set_service_status(const ServiceStatusHandle& handle, const ServiceStatus& status);

// How often systemd wants to hear that the service is alive (WatchdogSec, passed as WATCHDOG_USEC
// to this process); none when it watches nothing.
std::optional<std::chrono::microseconds> service_watchdog_interval();

// Tells systemd that the service is alive (WATCHDOG=1); false when it could not be told.
bool notify_service_watchdog();

// The notify message for a status report: READY=1 when running, STOPPING=1 when stopping or
// stopped, and a STATUS= line carrying every member of the report.
std::string service_notify_message(std::string_view service_name, const ServiceStatus& status);

// The control code a signal stands for, given systemd's system state ("stopping" while the
// system shuts down; empty when it cannot be asked). 0 for a signal that stands for none.
std::uint32_t control_for_signal(int signo, std::string_view system_state);

}  // namespace hub
