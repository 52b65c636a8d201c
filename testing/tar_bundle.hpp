#pragma once

// Gzip-compressed tar archives made in memory for the web app bundle tests, hostile ones
// included: any path, links, FIFOs, and entries whose data is a run of zeros of any length.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct TarEntry {
  enum class Kind { file, folder, symlink, hardlink, fifo };
  std::string path;
  Kind kind = Kind::file;
  std::string content;      // file: the data
  std::string target;       // symlink, hardlink: where it points
  std::uint64_t zeros = 0;  // file: this many zero bytes after the content
  unsigned mode = 0644;
};

inline TarEntry tar_file(std::string path, std::string content, unsigned mode = 0644, std::uint64_t zeros = 0) {
  return {std::move(path), TarEntry::Kind::file, std::move(content), {}, zeros, mode};
}
inline TarEntry tar_folder(std::string path, unsigned mode = 0755) {
  return {std::move(path), TarEntry::Kind::folder, {}, {}, 0, mode};
}
inline TarEntry tar_link(TarEntry::Kind kind, std::string path, std::string target) {
  return {std::move(path), kind, {}, std::move(target), 0, 0644};
}
inline TarEntry tar_fifo(std::string path) {
  return {std::move(path), TarEntry::Kind::fifo, {}, {}, 0, 0644};
}

// The entries in order as a pax tar, gzip-compressed (or left bare when `gzip` is false).
std::string make_tar(const std::vector<TarEntry>& entries, bool gzip = true);

}  // namespace testing_support
