#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// hub_binary() and the other programs built beside the tests.
#include "testing/build_paths.hpp"

namespace testing_support {

struct ProcessOptions {
  std::vector<std::string> args;                          // after the program path
  std::map<std::string, std::optional<std::string>> env;  // set, or unset with nullopt
};

// A child process whose standard output and error are collected as it runs.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const ProcessOptions& options);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // kills the child if it still runs

  pid_t pid() const { return pid_; }
  void signal(int signo) const;

  // Waits until standard error holds `needle`; false on time-out or when the child ended first.
  bool wait_for_stderr(std::string_view needle, std::chrono::milliseconds timeout);

  // The exit code (or 128 + signal), or none on time-out.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);

  std::string stdout_text();
  // Standard output once the child has closed its pipes (all of it, unlike right after it exits).
  std::string stdout_when_done(std::chrono::milliseconds timeout);
  // What the child has written so far: all it wrote before, say, answering a request the caller
  // then saw answered, even when the reader thread has not woken for it yet.
  std::string stderr_text();

 private:
  void read_pipes();
  // Takes what the pipes hold now (mutex_ held); true when text arrived or a pipe closed.
  bool drain_locked();

  pid_t pid_ = -1;
  int out_fd_ = -1, err_fd_ = -1;
  int out_open_ = -1, err_open_ = -1;  // the ends still read, -1 once closed by the child
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_, err_;
  bool pipes_closed_ = false;
  std::optional<int> exit_code_;
  std::thread reader_;
};

}  // namespace testing_support
