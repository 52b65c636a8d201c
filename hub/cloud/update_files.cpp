/*
 * Reads small files whole and writes new ones on bare POSIX calls, handing failures back as text.
 * replace_file drives the writing side: write_new_file fills and flushes a temporary file, rename
 * puts it over the target, and sync_folder flushes the folder that holds the name. The flush has
 * to come before the rename, or a power cut could leave the final name on data that never reached
 * the disk.
 */
#include "hub/cloud/update_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace hub {
namespace {

std::string errno_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

}  // namespace

std::expected<std::string, std::string> read_small_file(const std::filesystem::path& path, std::size_t cap) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text(errno));
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Copied before close, which may overwrite errno.
      const int error = errno;
      ::close(fd);
      return std::unexpected(errno_text(error));
    }
    if (n == 0) break;
    // Checked before appending, so content never grows past the cap; a file of exactly cap bytes
    // still passes.
    if (content.size() + static_cast<std::size_t>(n) > cap) {
      ::close(fd);
      return std::unexpected("the file is larger than " + std::to_string(cap) + " bytes");
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

std::expected<void, std::string> write_new_file(const std::filesystem::path& path, std::string_view content,
                                                mode_t mode) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(errno_text(errno));
  // O_EXCL makes the open fail if the name has come back since the unlink, so an existing file is
  // never written to.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(errno_text(errno));
  // The umask can narrow the mode given to open; fchmod sets the exact bits.
  int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
  // write may take only part of the data, so done advances by what it took. The first error ends
  // the loop and skips the flush, but the descriptor is still closed and the partial file removed.
  for (std::size_t done = 0; error == 0 && done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(path.c_str());
    return std::unexpected(errno_text(error));
  }
  return {};
}

std::expected<void, std::string> sync_fd(int fd) {
  if (::fsync(fd) != 0) return std::unexpected(errno_text(errno));
  return {};
}

std::expected<void, std::string> sync_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text(errno));
  auto synced = sync_fd(fd);
  ::close(fd);
  return synced;
}

std::expected<void, std::string> sync_folder(const std::filesystem::path& folder) {
  // A bare file name has an empty parent path, which means the current folder.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text(errno));
  auto synced = sync_fd(fd);
  ::close(fd);
  return synced;
}

std::expected<void, std::string> replace_file(const std::filesystem::path& path, std::string_view content) {
  // The temporary name is beside the target, because rename cannot cross file systems.
  auto temp = path;
  temp += ".tmp";
  if (auto written = write_new_file(temp, content, 0644); !written) return written;
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return std::unexpected(errno_text(error));
  }
  // The new content is in place; a folder that cannot be flushed is no reason to report failure.
  (void)sync_folder(path.parent_path());
  return {};
}

}  // namespace hub
