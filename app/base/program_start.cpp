/*
 * Notes the program's own path under call_once, as either a path or an error sentence.
 * program_path goes through the same call before it reads them, so its reads need no further lock.
 */
#include "app/base/program_start.hpp"

#include <mutex>
#include <system_error>

namespace app {
namespace {

std::once_flag noted;
std::filesystem::path binary;
std::string binary_error;

}  // namespace

void note_program_start() {
  std::call_once(noted, [] {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
      binary_error = "the app's own program file cannot be found (" + ec.message() + ")";
    } else {
      binary = std::move(path);
    }
  });
}

std::expected<std::filesystem::path, std::string> program_path() {
  note_program_start();
  if (binary.empty()) return std::unexpected(binary_error);
  return binary;
}

}  // namespace app
