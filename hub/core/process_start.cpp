/*
 * Keeps one process-wide record of how the process was started, filled by note_process_start and
 * read through the other two functions.
 */
#include "hub/core/process_start.hpp"

#include <mutex>
#include <system_error>

namespace hub {
namespace {

std::once_flag noted;
ProcessStart start{{}, "the start of this process was not noted", {}, false};

}  // namespace

void note_process_start(int argc, char** argv, bool service) {
  // Later calls change nothing. Readers take no lock, so the record must be filled before other
  // threads read it.
  std::call_once(noted, [&] {
    std::error_code ec;
    auto binary = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
      start.binary_error = ec.message();
    } else {
      start.binary = std::move(binary);
      start.binary_error.clear();
    }
    for (int i = 0; i < argc; ++i) start.args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    start.service = service;
  });
}

const ProcessStart& process_start() {
  return start;
}

std::expected<std::filesystem::path, std::string> running_binary_path() {
  if (start.binary.empty()) return std::unexpected(start.binary_error);
  return start.binary;
}

}  // namespace hub
