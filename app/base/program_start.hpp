#pragma once

// The path of the program file this process runs, noted once at start. Linux reports a renamed
// program's new name, or a replaced one's old name with " (deleted)", so the updater (which
// renames the new program over the file) and the restart (which must start the new one) both use
// the path as it was when the process started.

#include <expected>
#include <filesystem>
#include <string>

namespace app {

// Reads /proc/self/exe; only the first call reads it. main calls it first thing; any later
// reader calls it too, so a process that did not (a test program) notes it on first use.
void note_program_start();

// The program's path as noted, or why it could not be read.
std::expected<std::filesystem::path, std::string> program_path();

}  // namespace app
