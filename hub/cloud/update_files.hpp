#pragma once

// The files the updates write (the skip list, the probation marker, the web app's files and marker,
// the staged binary): read whole, written new and flushed to the disk before they take their
// names, and renamed into place with the folder flushed after, so that neither a crash nor a power
// cut leaves half a file, or a name that points at data never written.

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace hub {

// The whole file, refused when it is larger than `cap` bytes; the error is the system's text.
std::expected<std::string, std::string> read_small_file(const std::filesystem::path& path, std::size_t cap);

// Writes `content` as a new file at `path` with `mode` and flushes it to the disk. Whatever had that
// name before (a file, a link put there) is removed first, never written through.
std::expected<void, std::string> write_new_file(const std::filesystem::path& path, std::string_view content,
                                                mode_t mode);

// Flushes a file already written (a descriptor of it, or its path, never through a link).
std::expected<void, std::string> sync_fd(int fd);
std::expected<void, std::string> sync_file(const std::filesystem::path& path);

// Flushes the folder's entries, so that a rename or a new file in it survives a power cut.
std::expected<void, std::string> sync_folder(const std::filesystem::path& folder);

// Writes `content` to `path` + ".tmp" (write_new_file, mode 0644), renames that over `path` and
// flushes the folder.
std::expected<void, std::string> replace_file(const std::filesystem::path& path, std::string_view content);

}  // namespace hub
