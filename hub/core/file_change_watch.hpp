#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace hub {

// Counts the changes the kernel reports for one file of a folder (written, truncated, its
// metadata changed, created, removed, renamed to or from), as each change happens, so that a
// reader can tell an unchanged file without looking it up by its path again. The count is taken
// before the reader looks at the file: a change made while it reads gives another count next time.
//
// What the watch cannot see, it does not claim: when the folder cannot be watched, or the watch
// has ended (the folder removed or moved away, events lost to an overflow), or another thread is
// reading the kernel's reports at that moment, `changes` has no answer and the reader looks for
// itself. A file reached through a symbolic link, or a folder moved in from elsewhere above the
// watched one, is not reported: the reader rules those out or looks again now and then.
class FileChangeWatch {
 public:
  FileChangeWatch(const std::filesystem::path& folder, std::string file_name);
  ~FileChangeWatch();
  FileChangeWatch(const FileChangeWatch&) = delete;
  FileChangeWatch& operator=(const FileChangeWatch&) = delete;

  // The count of changes reported so far, or none when it cannot be trusted. Any thread may ask.
  std::optional<std::uint64_t> changes();

  // Whether the watch has stopped for good (or never began): a new one must be made.
  bool ended() const;

  // The descriptor that turns readable when the kernel has reported something, to wait on; -1
  // when the watch never began.
  int native_handle() const { return fd_; }

 private:
  std::string file_name_;
  int fd_ = -1;
  std::mutex reading_;  // the kernel's reports are read, and counted, by one thread at a time
  std::uint64_t changes_ = 0;
  std::atomic<bool> ended_ = false;
};

}  // namespace hub
