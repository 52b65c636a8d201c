// The desktop app's entry: its run, and nothing else.

#include "app/base/program_start.hpp"
#include "app/run/run_app.hpp"

int main() {
  // Before anything could replace the program file: the restart after an update runs this path.
  app::note_program_start();
  app::run_app();
}
