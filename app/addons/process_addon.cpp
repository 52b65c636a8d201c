/*
 * Serves the page's two process commands: one ends the app, the other runs it afresh in the same
 * process. The handler checks arguments, then calls exit_app or restart_app, and neither comes
 * back when it succeeds. The page therefore gets an answer only when a command was refused or
 * failed.
 */
#include "app/addons/process_addon.hpp"

#include "app/addons/app_addons.hpp"
#include "app/base/program_start.hpp"

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace app {
namespace {

// The kernel ends each argument with a NUL, so splitting there keeps spaces and empty arguments
// intact. An unreadable file gives an empty list.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

class ProcessAddon : public Addon {
 public:
  ProcessAddon() : Addon("process") {}

  bool handle(std::string_view command, NativeCall& call) override {
    if (command == "exit") {
      int value = 0;
      if (const auto* args = std::get_if<nlohmann::json>(&call.args); args && args->is_object()) {
        // A missing or null `code` leaves the exit code at 0.
        if (auto code = args->find("code"); code != args->end() && !code->is_null()) {
          if (!code->is_number_integer()) {
            call.respond(std::unexpected(fmt::format(
                "invalid args `code` for command `{}`: invalid type: {}, expected i32", call.name, code->type_name())));
            return true;
          }
          value = code->get<int>();
        }
      }
      exit_app(value);
    }
    if (command == "restart") {
      call.respond(std::unexpected(restart_app()));
      return true;
    }
    return false;
  }
};

}  // namespace

void exit_app(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // _Exit runs no exit handlers or static destructors and flushes nothing, hence the two flushes
  // above.
  std::_Exit(code);
}

std::string restart_app() {
  // Not /proc/self/exe: after an update it names the old program, deleted.
  auto program = program_path();
  if (!program) return fmt::format("could not restart the app: {}", program.error());
  auto args = own_arguments();
  if (args.empty()) return "could not restart the app: its own arguments cannot be read";
  std::vector<char*> argv;
  // These pointers lead into `args`, which must stay unchanged until execv.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  // Nothing this run holds open (the webhook receiver's port, the page's sockets) may pass to the
  // new one.
  ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
  ::execv(program->c_str(), argv.data());
  // Reached only when execv failed, so errno is its reason.
  return fmt::format("could not restart the app: {}", std::strerror(errno));
}

std::unique_ptr<Addon> make_process_addon() {
  return std::make_unique<ProcessAddon>();
}

}  // namespace app
