#pragma once

// What the code under test flushes to the disk: while a recording is open, every fsync of this
// process is noted with the path its descriptor names, in the order they happen. The program's
// fsync is the one defined beside this recording, which notes the call and hands it on to the
// system, so the code under test needs no hook of its own.

#include <filesystem>
#include <functional>
#include <vector>

namespace testing_support {

class SyncRecording {
 public:
  // `at_sync`, when given, is called with each flushed path just before the flush, on the thread
  // that flushes: it can look at the folder as the flush finds it.
  explicit SyncRecording(std::function<void(const std::filesystem::path&)> at_sync = {});
  SyncRecording(const SyncRecording&) = delete;
  SyncRecording& operator=(const SyncRecording&) = delete;
  ~SyncRecording();

  // The paths flushed so far, oldest first.
  std::vector<std::filesystem::path> paths() const;
};

}  // namespace testing_support
