#pragma once

// Reading a file whole: the one reader of the hub's stored files.

#include <filesystem>
#include <string>
#include <system_error>

namespace hub {

// Appends what is left of an open file to `out`, retrying interrupted reads.
std::error_code read_rest(int fd, std::string& out);

// The whole file, or the error (no_such_file_or_directory when it is absent).
std::error_code read_whole_file(const std::filesystem::path& path, std::string& out);

}  // namespace hub
