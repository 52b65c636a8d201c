#pragma once

// The app's run: the shell's builder with the add-ons in their order, the setup hook and the
// command door, the context built on its own thread, then the window's event loop.

#include <cstddef>
#include <memory>
#include <vector>

#include "app/run/context_thread.hpp"
#include "app/shell/shell.hpp"

namespace app {

// The parts of the run, replaceable so that tests can make each start-up failure happen.
struct RunParts {
  AppAssets assets = embedded_app_assets();
  ContextBuilder build_context = build_app_context;
  SetupHook setup;          // app_setup when empty
  CommandHandler commands;  // ipc_command_handler when empty
  Opener opener;            // the desktop's default handler when empty
  std::size_t context_stack = context_thread_stack;
};

// The add-ons registered on the builder, in their order: sign-in redirect listener, shell, HTTP,
// notifications, OS information.
std::vector<std::unique_ptr<Addon>> builder_addons();

// The run's exit code: the event loop's, or 101 when the app could not start (the line on
// standard error says why).
int run_app_with(RunParts parts);

// Does not return: the end of the event loop ends the process, and nothing is torn down first.
[[noreturn]] void run_app();

}  // namespace app
