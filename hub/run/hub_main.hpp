#pragma once

// The hub program's entry: --version, --service, or the console run.

namespace hub {

int hub_main(int argc, char** argv);

// Builds the run time, runs the console hub to completion and shuts the run time down.
void run_console();

}  // namespace hub
