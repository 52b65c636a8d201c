#pragma once

// What happens to the names in one folder, as inotify reports it, for the tests that must see a
// name never leave its folder while a file is replaced.

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class FolderEvents {
 public:
  struct Event {
    std::uint32_t mask = 0;  // IN_CREATE, IN_DELETE, IN_MOVED_FROM or IN_MOVED_TO
    std::string name;
  };

  explicit FolderEvents(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
  }
  FolderEvents(const FolderEvents&) = delete;
  FolderEvents& operator=(const FolderEvents&) = delete;
  ~FolderEvents() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool watching() const { return fd_ >= 0; }

  // Every event so far that was not taken yet, in order.
  std::vector<Event> take() {
    std::vector<Event> events;
    alignas(inotify_event) char buffer[65536];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        events.push_back({event->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO),
                          event->len > 0 ? std::string(event->name) : std::string()});
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return events;
  }

  // Whether `name` ever left the folder (deleted or renamed away) among `events`.
  static bool name_left(const std::vector<Event>& events, const std::string& name) {
    for (const auto& e : events) {
      if (e.name == name && (e.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) return true;
    }
    return false;
  }

 private:
  int fd_;
};

}  // namespace testing_support
