#include "hub/run/hub_main.hpp"

#include <csignal>
#include <cstdio>
#include <string_view>

#include <fmt/format.h>

#include "hub/core/hub_log.hpp"
#include "hub/core/process_start.hpp"
#include "hub/core/runtime.hpp"
#include "hub/run/console_signals.hpp"
#include "hub/run/hub_run.hpp"
#include "hub/run/probation_judge.hpp"
#include "hub/run/service_main.hpp"
#include "hub/version.hpp"

namespace hub {
namespace {

bool has_argument(int argc, char** argv, std::string_view wanted) {
  for (int i = 0; i < argc; ++i) {
    if (argv[i] != nullptr && wanted == argv[i]) return true;
  }
  return false;
}

// A word the hub does not know (a mistyped switch, --help) must not start a hub that then holds
// the port or the service's place: it is shown the usage instead.
bool has_unknown_argument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    const std::string_view word = argv[i];
    if (word != "--version" && word != "-V" && word != "--service" && word != probation_judge_switch) return true;
  }
  return false;
}

constexpr std::string_view usage_text =
    "usage: ovik-hub                    run the hub in this console until Ctrl-C\n"
    "       ovik-hub --service          run the hub as the systemd service SaltwhistlerHub\n"
    "       ovik-hub --version | -V     print the version\n"
    "       ovik-hub --judge-probation  judge a new release on probation after the service stopped\n"
    "                                   (the service's unit runs it)\n";

}  // namespace

void run_console() {
  run_on_new_runtime(run_hub());
}

int hub_main(int argc, char** argv) {
  // First, before any thread exists: a stop that comes while the hub starts waits for the run
  // (or the service dispatcher) to read it, rather than killing the process.
  block_stop_signals();
  // A write to a pipe whose reader has gone (standard error piped to a closed program, a peer
  // that hung up) fails with EPIPE instead of ending the hub: logging never fails its caller.
  std::signal(SIGPIPE, SIG_IGN);
  // Before anything can rename the binary: a restart starts this path again.
  note_process_start(argc, argv, has_argument(argc, argv, "--service"));
  if (has_argument(argc, argv, "--version") || has_argument(argc, argv, "-V")) {
    fmt::print("{}\n", hub_version);
    return 0;
  }
  if (has_unknown_argument(argc, argv)) {
    std::fputs(usage_text.data(), stderr);
    return 2;
  }
  if (has_argument(argc, argv, probation_judge_switch)) return run_probation_judge();
  if (has_argument(argc, argv, "--service")) {
    if (auto started = start_service_dispatcher(); !started) {
      log_line(fmt::format("hub: service dispatcher failed: {}", started.error()));
      return 1;
    }
    return 0;
  }
  run_console();
  return 0;
}

}  // namespace hub
