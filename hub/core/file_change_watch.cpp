#include "hub/core/file_change_watch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace hub {

namespace {

constexpr std::uint32_t file_events =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// The folder itself going away, or its watch, ends what the watch can tell.
constexpr std::uint32_t ending_events = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED | IN_Q_OVERFLOW;

}  // namespace

FileChangeWatch::FileChangeWatch(const std::filesystem::path& folder, std::string file_name)
    : file_name_(std::move(file_name)) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0 &&
      ::inotify_add_watch(fd_, folder.c_str(), file_events | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
    ::close(fd_);
    fd_ = -1;
  }
  ended_ = fd_ < 0;
}

FileChangeWatch::~FileChangeWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileChangeWatch::ended() const {
  return ended_.load();
}

std::optional<std::uint64_t> FileChangeWatch::changes() {
  if (ended_.load()) return std::nullopt;
  // A thread cannot know what another is taking from the queue at the same moment: it gives no
  // answer then, rather than wait its turn, which under load cost more than the look it saves.
  const std::unique_lock lock(reading_, std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0 && errno != EAGAIN) ended_ = true;
      break;
    }
    for (ssize_t at = 0; at < n;) {
      inotify_event event{};
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);
      if ((event.mask & ending_events) != 0) {
        ended_ = true;
      } else if (event.len > 0 && file_name_ == name) {
        ++changes_;
      }
    }
  }
  if (ended_.load()) return std::nullopt;
  return changes_;
}

}  // namespace hub
