// The desktop app's entry: its run, and nothing else.

#include "app/base/engine_settings.hpp"
#include "app/base/program_start.hpp"
#include "app/run/run_app.hpp"

int main() {
  // While this is the only thread: the environment must not change once others may read it.
  app::set_page_engine_settings();
  // Before anything could replace the program file: the restart after an update runs this path.
  app::note_program_start();
  app::run_app();
}
