#pragma once

// The programs the self-update starts: the staged binary's version check, and the restart into
// whatever binary is in place. Each starts with the signal mask cleared, every signal at its
// default and standard input from /dev/null, with fixed arguments and no shell.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace hub {

inline constexpr std::chrono::seconds version_run_limit{30};
inline constexpr std::chrono::seconds restart_delay{2};  // lets the answer and the log lines go out first

enum class VersionRunFailure {
  failed,     // could not be started, or ended with another exit code than 0 (or by a signal)
  timed_out,  // still running at the limit: killed
};

// Runs `binary --version`; its standard output (at most 64 KiB kept) when it exits with 0.
// Blocks the calling thread for at most `limit`.
std::expected<std::string, VersionRunFailure> run_version_check(const std::filesystem::path& binary,
                                                                std::chrono::milliseconds limit);

// Under systemd: a transient job outside the hub's own control group restarts the unit after
// the delay (systemd-run --on-active=2 systemctl restart SaltwhistlerHub). In the console: after
// the delay the process re-executes the binary path it started from, with its own arguments.
// Returns at once; whether the restart could be set going.
bool restart_hub_service();

}  // namespace hub
