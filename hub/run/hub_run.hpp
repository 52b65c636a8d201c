#pragma once

// The hub run: state base, log, configuration, listener, banner, tasks, serving, and the wait for
// the end of the run.

#include <cstdint>
#include <string>
#include <system_error>

#include <boost/asio/awaitable.hpp>

#include "hub/run/stop_signal.hpp"

namespace hub {

inline constexpr int setup_window_minutes = 15;

std::string format_bind_error(std::uint16_t port, const std::error_code& ec);

// The run, ending when `stop_requested` completes ("hub: shutting down") or the server ends.
// Exits the process with code 1 when the port cannot be bound. As a service it keeps systemd's
// watchdog fed, when the unit asks for one.
boost::asio::awaitable<void> run_hub_until(boost::asio::awaitable<void> stop_requested, bool as_service);

// The console run: ends on Ctrl-C (SIGINT) or SIGTERM, or when the server ends. The signals must
// have been blocked (block_stop_signals) before the run time was built.
boost::asio::awaitable<void> run_hub();

// The service's side of the final wait: ends when the stop signal fires or its sender is gone.
boost::asio::awaitable<void> await_service_stop(StopReceiver stop);

// The run under the service manager: ends when the stop signal fires, or when the server ends.
boost::asio::awaitable<void> run_hub_as_service(StopReceiver stop);

}  // namespace hub
