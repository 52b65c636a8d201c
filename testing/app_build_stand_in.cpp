// A stand-in for the desktop app's program in the update tests: it says which build it is and,
// given "--update-from FILE", installs FILE over its own program file and restarts as the app
// does after an update (once: the restarted run only says which build it is).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "app/addons/process_addon.hpp"
#include "app/addons/updater_addon.hpp"
#include "app/base/program_start.hpp"

int main(int argc, char** argv) {
  app::note_program_start();
  std::printf("build %s\n", OVIK_STAND_IN_BUILD);
  std::fflush(stdout);
  if (argc != 3 || std::string_view(argv[1]) != "--update-from" || std::getenv("OVIK_STAND_IN_RESTARTED")) return 0;
  std::ifstream in(argv[2], std::ios::binary);
  const std::string program{std::istreambuf_iterator<char>(in), {}};
  const auto target = app::program_path();
  if (!target) {
    std::fprintf(stderr, "%s\n", target.error().c_str());
    return 2;
  }
  if (auto installed = app::install_program_file(*target, program); !installed) {
    std::fprintf(stderr, "%s\n", installed.error().c_str());
    return 2;
  }
  ::setenv("OVIK_STAND_IN_RESTARTED", "1", 1);
  std::fprintf(stderr, "%s\n", app::restart_app().c_str());
  return 3;
}
