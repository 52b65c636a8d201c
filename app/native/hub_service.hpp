#pragma once

// The hub's service, controlled from the app: start, stop and auto-start through systemd (which
// asks polkit, and polkit the user, in place of an elevation prompt), removal through the
// privileged helper. Each command answers one plain sentence, or "Could not {action}: {detail}".

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/native_call.hpp"

namespace app::native {

// How a command waits between two looks at the service's state; the real one sleeps.
using Pause = std::function<void(std::chrono::milliseconds)>;
void sleep_pause(std::chrono::milliseconds interval);

// The waits: up to 20 looks 250 ms apart for a start or stop to show, 24 for the helper's stops.
inline constexpr int change_polls = 20;
inline constexpr int helper_stop_polls = 24;
inline constexpr std::chrono::milliseconds poll_interval{250};

// "Could not {action}: {detail}", the failure sentence of every hub-service command.
std::string could_not(std::string_view action, std::string_view detail);

// Runs the privileged helper with `args` (fixed verbs, never script text): through pkexec, which
// asks the user for an administrator's approval, or directly when the app runs as root already.
// `stdin_fd` becomes its standard input (-1: empty). The error is the detail: the helper's own
// sentence from its standard error, or why it could not run.
std::expected<void, std::string> run_hub_admin(const std::vector<std::string>& args, int stdin_fd = -1);

std::expected<std::string, std::string> start_hub_service(const Pause& pause);
std::expected<std::string, std::string> stop_hub_service(const Pause& pause);
std::expected<std::string, std::string> set_hub_auto_start(bool enabled);
std::expected<std::string, std::string> remove_hub_service();

// The commands.
Answer hub_service_start(const NativeCall& call);
Answer hub_service_stop(const NativeCall& call);
Answer hub_service_set_auto_start(const NativeCall& call);
Answer hub_service_remove(const NativeCall& call);

}  // namespace app::native
