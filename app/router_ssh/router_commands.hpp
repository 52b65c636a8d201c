#pragma once

// The router commands (the eight over SSH, and forgetting a router's recorded host key), as the
// native-command dispatcher starts them: each runs as a task of its own, reads its own named
// arguments and answers its call exactly once.

#include <string_view>

#include "app/base/app_runtime.hpp"
#include "app/base/native_call.hpp"

namespace app::router_ssh {

struct RouterSshContext;

// True when `name` is one of the router commands.
bool is_router_command(std::string_view name);

// Starts the router command named by the call as a task on the run time and returns at once; the
// task answers through the call's responder. The call's name must be a router command. Its
// connections keep their host keys in the app's data folder, and take turns at each router.
void start_router_command(NativeCall call, AppRuntime& runtime);

// The same with the connections' context given.
void start_router_command(NativeCall call, const RouterSshContext& context);

}  // namespace app::router_ssh
