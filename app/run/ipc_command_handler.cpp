#include "app/run/ipc_command_handler.hpp"

namespace app {

bool ipc_command_handler(NativeCall call) {
  // The app's command dispatcher is not built yet: no name is one of its commands.
  (void)call;
  return false;
}

}  // namespace app
