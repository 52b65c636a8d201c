/*
 * Reads files through bare POSIX calls, with read_whole_file opening the descriptor and read_rest
 * draining it.
 */
#include "hub/core/whole_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace hub {

std::error_code read_rest(int fd, std::string& out) {
  // Content is appended in chunks, so bytes read before a failure stay in out.
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {errno, std::generic_category()};
    if (n == 0) return {};
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

std::error_code read_whole_file(const std::filesystem::path& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {errno, std::generic_category()};
  // The error is captured before close, which could change errno.
  const auto ec = read_rest(fd, out);
  ::close(fd);
  return ec;
}

}  // namespace hub
