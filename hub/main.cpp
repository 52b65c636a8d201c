#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "hub/run/hub_main.hpp"

namespace {

// The stop signals are blocked from the moment the program is loaded, before any library runs
// its constructors: a stop that arrives while the hub starts waits for the run to read it (see
// hub_main) instead of ending the process by the default action. Nothing else may be set up yet
// (the sanitizers, the C library's signal sets), so it is a bare system call on a bare mask.
[[gnu::no_sanitize("address", "thread", "undefined")]] void block_stop_signals_at_load(int, char**, char**) {
  const unsigned long mask = (1UL << (SIGINT - 1)) | (1UL << (SIGTERM - 1));
  ::syscall(SYS_rt_sigprocmask, SIG_BLOCK, &mask, nullptr, sizeof mask);
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const block_at_load)(int, char**,
                                                                          char**) = block_stop_signals_at_load;

}  // namespace

int main(int argc, char** argv) {
  return hub::hub_main(argc, argv);
}
