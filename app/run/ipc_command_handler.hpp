#pragma once

// The one door through which the page's calls of the app's own commands (names without
// "plugin:") reach their dispatcher.

#include "app/base/native_call.hpp"
#include "app/native/dispatch.hpp"

namespace app {

// The run's dispatcher, installed once the run time exists and kept for the life of the run;
// none answers every name as not one of the app's.
void install_command_dispatcher(native::Dispatcher* dispatcher);

// Hands the call, whole, to the dispatcher and answers its verdict: true when the name is one of
// the app's commands (the dispatcher then answers the call), false when it is not (the shell
// answers "Command {} not found").
bool ipc_command_handler(NativeCall call);

}  // namespace app
