#pragma once

// The hub under the service manager: the service's main function, its control handler and the
// two status reports it makes.

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "hub/run/service_manager.hpp"
#include "hub/run/stop_signal.hpp"

namespace hub {

inline constexpr const char* service_name = "SaltwhistlerHub";

// Made once the control handler is registered, and once the hub run has returned.
inline constexpr ServiceStatus service_running_report{service_win32_own_process, service_running,
                                                      service_accept_stop | service_accept_shutdown};
inline constexpr ServiceStatus service_stopped_report{service_win32_own_process, service_stopped, 0};

// What the control handler works on: the stop signal's sender, until the first stop takes it.
struct ServiceHandlerContext {
  std::mutex mutex;
  std::optional<StopSender> stop;
};

// Hands the process to the service manager and returns once the service has stopped; fails with
// a plain sentence when the process was not started by the service manager.
std::expected<void, std::string> start_service_dispatcher();

// The service's main function: registers the handler, reports running, runs the hub, reports
// stopped.
void service_main(std::uint32_t argc, char** argv);

// Stop and shutdown fire the stop signal (once) and answer no_error; interrogate answers no_error;
// everything else error_call_not_implemented. `context` is a ServiceHandlerContext.
std::uint32_t service_control_handler(std::uint32_t control, std::uint32_t event_type, void* event_data, void* context);

// Builds the run time, runs the hub as a service until `stop` fires, shuts the run time down.
// `overrun` is called before the process ends when the shutdown outlasts its limit.
void run_service_runtime(StopReceiver stop, std::function<void()> overrun = {});

}  // namespace hub
