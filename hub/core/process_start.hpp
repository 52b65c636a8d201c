#pragma once

// What this process was started as, noted once at start: the path of its binary (Linux reports
// the new name of a renamed binary, and the self-update renames it), its arguments, and whether
// the service manager runs it. A restart starts the same path with the same arguments.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace hub {

struct ProcessStart {
  std::filesystem::path binary;   // empty when it could not be read
  std::string binary_error;       // why, then
  std::vector<std::string> args;  // argv, the program name first
  bool service = false;           // started with --service
};

// Reads /proc/self/exe and keeps the arguments; called once, first thing in main.
void note_process_start(int argc, char** argv, bool service);

// What note_process_start kept; a process that never called it has no binary path.
const ProcessStart& process_start();

// The running binary's path as noted at start, or why it is not known.
std::expected<std::filesystem::path, std::string> running_binary_path();

}  // namespace hub
