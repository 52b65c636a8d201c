/*
 * Holds one process-wide pointer to the dispatcher and sends calls through it; the pointer is
 * borrowed, so its owner must keep the dispatcher alive.
 */
#include "app/run/ipc_command_handler.hpp"

#include <atomic>

namespace app {
namespace {

std::atomic<native::Dispatcher*> installed{nullptr};

}  // namespace

void install_command_dispatcher(native::Dispatcher* dispatcher) {
  installed.store(dispatcher);
}

bool ipc_command_handler(NativeCall call) {
  // Loaded once, so the null test and the call use the same pointer.
  auto* dispatcher = installed.load();
  return dispatcher && dispatcher->dispatch_ipc_command(std::move(call));
}

}  // namespace app
