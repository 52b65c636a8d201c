/*
 * Starts a program with its output and error on pipes and gathers the text in two strings. A
 * reader thread and the callers that ask for text both empty the pipes through drain_locked, under
 * one mutex, and a change wakes those waiting on the condition variable. The exit status takes a
 * separate path: wait_exit asks the system for it, and text may still sit in the pipes when it
 * returns.
 */
#include "testing/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace testing_support {

ChildProcess::ChildProcess(const std::string& program, const ProcessOptions& options) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Our ends never block: the reader thread and a caller asking for the text both take what the
  // pipe holds, under the lock, so chunks stay in order.
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  ::fcntl(err[0], F_SETFL, O_NONBLOCK);

  // Build argv and envp before forking: nothing may allocate in the child.
  std::vector<std::string> args{program};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  // Pointers are taken only once args is complete, because a growing vector moves its strings;
  // env_strings is handled the same way.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const auto name = entry.substr(0, entry.find('='));
    // A variable named in the options is left out here whether it is to be set or unset. The next
    // loop adds back those with a value, so an override never stands beside the inherited entry.
    if (!options.env.contains(name)) env_strings.push_back(entry);
  }
  for (const auto& [name, value] : options.env) {
    if (value) env_strings.push_back(name + "=" + *value);
  }
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    const int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, STDIN_FILENO);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // The descriptor is kept twice: drain_locked sets out_open_ to -1 at end of file, while out_fd_
  // keeps the number for the destructor to close.
  out_fd_ = out_open_ = out[0];
  err_fd_ = err_open_ = err[0];
  reader_ = std::thread([this] { read_pipes(); });
}

ChildProcess::~ChildProcess() {
  // Even a zero wait asks once, so a child that has already ended is reaped and not signalled.
  if (!wait_exit(std::chrono::milliseconds(0))) {
    ::kill(pid_, SIGKILL);
    wait_exit(std::chrono::seconds(10));
  }
  // The reader may still be polling the descriptors, so they are closed only after it has ended.
  if (reader_.joinable()) reader_.join();
  ::close(out_fd_);
  ::close(err_fd_);
}

bool ChildProcess::drain_locked() {
  bool changed = false;
  char buffer[4096];
  for (int i = 0; i < 2; ++i) {
    int& fd = i == 0 ? out_open_ : err_open_;
    while (fd >= 0) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
        changed = true;
        continue;
      }
      // The pipe is empty for now, or the read was interrupted; the descriptor stays open and the
      // next poll reports anything left.
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
      fd = -1;  // end of file, or an error: nothing more comes
      changed = true;
    }
  }
  if (out_open_ < 0 && err_open_ < 0) pipes_closed_ = true;
  return changed;
}

void ChildProcess::read_pipes() {
  for (;;) {
    pollfd fds[2];
    {
      // The lock is held while draining and while copying the descriptors, but not during poll, so
      // callers can drain in the meantime.
      std::lock_guard lock(mutex_);
      if (drain_locked()) changed_.notify_all();
      if (pipes_closed_) return;
      fds[0] = {out_open_, POLLIN, 0};
      fds[1] = {err_open_, POLLIN, 0};
    }
    // A negative fd is skipped by poll; a closed pipe wakes it with POLLHUP.
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
      std::lock_guard lock(mutex_);
      pipes_closed_ = true;
      changed_.notify_all();
      return;
    }
  }
}

void ChildProcess::signal(int signo) const {
  ::kill(pid_, signo);
}

bool ChildProcess::wait_for_stderr(std::string_view needle, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The wait also ends when both pipes close, so the text is searched once more to tell a match
  // from a child that finished without one.
  return changed_.wait_for(lock, timeout, [&] { return err_.find(needle) != std::string::npos || pipes_closed_; }) &&
         err_.find(needle) != std::string::npos;
}

// A child can be reaped only once, so its code is kept for later calls. Until then the status is
// asked for every 5 ms. A child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds timeout) {
  if (exit_code_) return exit_code_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_code_;
    }
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string ChildProcess::stdout_text() {
  std::lock_guard lock(mutex_);
  if (drain_locked()) changed_.notify_all();
  return out_;
}

// On time-out this returns the text gathered so far, which may be incomplete.
std::string ChildProcess::stdout_when_done(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return pipes_closed_; });
  return out_;
}

std::string ChildProcess::stderr_text() {
  std::lock_guard lock(mutex_);
  if (drain_locked()) changed_.notify_all();
  return err_;
}

}  // namespace testing_support
