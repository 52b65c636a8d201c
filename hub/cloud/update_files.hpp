#pragma once

// The small files the updates keep under the state base (the skip list, the probation marker, the
// web app's marker): read whole, and written through a temporary file so that a crash never
// leaves half a file.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace hub {

// The whole file, refused when it is larger than `cap` bytes; the error is the system's text.
std::expected<std::string, std::string> read_small_file(const std::filesystem::path& path, std::size_t cap);

// Writes `content` to `path` + ".tmp" (replacing it) and renames that over `path`.
std::expected<void, std::string> replace_file(const std::filesystem::path& path, std::string_view content);

}  // namespace hub
