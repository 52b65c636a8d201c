#pragma once

// Starting other programs: with their output captured and waited for, or left to run on their
// own. Arguments are passed as they are, one by one, never through a shell; the program is found
// on PATH unless it is a path. The child inherits no descriptor but its three standard ones.

#include <expected>
#include <string>
#include <vector>

namespace app::native {

struct ProcessOutcome {
  int exit_code = 0;  // the program's exit code, or 128 + the signal that ended it
  std::string out;    // everything it wrote to standard output
  std::string err;    // and to standard error
};

// Runs the program to its end. Its standard input is `stdin_fd` (left open for the caller), or
// empty when that is -1. The error is the system's text for a program that could not be started.
std::expected<ProcessOutcome, std::string> run_process(const std::string& program, const std::vector<std::string>& args,
                                                       int stdin_fd = -1);

// Starts the program and returns at once; nobody reads its output or waits for its end (it is
// reaped in the background). Its standard streams are the app's own.
std::expected<void, std::string> start_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace app::native
