/*
 * Keeps one process-wide recorder behind a mutex, which the recording object opens and closes and
 * which the fsync defined here fills. Opening a recording clears the paths of the one before, and
 * closing it stops the noting and drops the callback. Flushes outside a recording go straight on
 * to the system.
 */
#include "testing/synced_files.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace testing_support {
namespace {

struct Recorder {
  std::mutex mutex;
  bool open = false;
  std::function<void(const std::filesystem::path&)> at_sync;
  std::vector<std::filesystem::path> paths;
};

Recorder& recorder() {
  static Recorder r;
  return r;
}

std::filesystem::path path_of(int fd) {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  return ec ? std::filesystem::path() : path;
}

}  // namespace

SyncRecording::SyncRecording(std::function<void(const std::filesystem::path&)> at_sync) {
  auto& r = recorder();
  std::lock_guard lock(r.mutex);
  // Throwing here leaves the open recording untouched, because the destructor of an object whose
  // constructor threw does not run.
  if (r.open) throw std::logic_error("one sync recording at a time");
  r.open = true;
  r.at_sync = std::move(at_sync);
  r.paths.clear();
}

SyncRecording::~SyncRecording() {
  auto& r = recorder();
  std::lock_guard lock(r.mutex);
  r.open = false;
  r.at_sync = nullptr;
}

std::vector<std::filesystem::path> SyncRecording::paths() const {
  auto& r = recorder();
  std::lock_guard lock(r.mutex);
  return r.paths;
}

}  // namespace testing_support

// Takes the C library's place for the whole test program.
extern "C" int fsync(int fd) {
  auto& r = testing_support::recorder();
  {
    // Held while at_sync runs, so that callback must not call fsync or paths() itself: the mutex
    // is not recursive.
    std::lock_guard lock(r.mutex);
    if (r.open) {
      auto path = testing_support::path_of(fd);
      if (r.at_sync) r.at_sync(path);
      r.paths.push_back(std::move(path));
    }
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}
