/*
 * Starts child processes and restarts the hub. The version check spawns a binary, reads its output
 * through a pipe and watches for its end through a pidfd, both against one deadline, then reaps
 * it. A restart is handed to systemd-run or done by execve from a detached thread.
 */
#include "hub/cloud/release_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "hub/core/hub_log.hpp"
#include "hub/core/process_start.hpp"

extern char** environ;

namespace hub {
namespace {

constexpr std::size_t version_output_cap = 65'536;

// Attributes for a child that inherits none of the hub's signal set-up.
struct CleanSpawn {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  CleanSpawn() {
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);  // cannot be changed, so not asked for
    sigdelset(&all, SIGSTOP);
    // Blocked and ignored signals survive an exec, so without these two sets the child would keep
    // any the hub blocks or ignores.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  ~CleanSpawn() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  CleanSpawn(const CleanSpawn&) = delete;
  CleanSpawn& operator=(const CleanSpawn&) = delete;
};

// The pointers lead into `args`, which must stay alive and unchanged until the spawn or exec has
// used them; the closing null marks the end.
std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

int open_pidfd(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// Waits for `pid` to end; its exit code, or -1 for a signal.
int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whole milliseconds, rounded down and never below 0: with 0.9 ms left this gives 0, which the
// version check takes as time up.
int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Replaces the process image with the binary it started from. Returns only when that failed.
void reexecute_self() {
  const ProcessStart& start = process_start();
  const auto binary = running_binary_path();
  if (!binary) {
    log_line(fmt::format("hub: could not restart: {}", binary.error()));
    return;
  }
  // The listening socket and every other descriptor close on exec, so the new image can bind
  // the same port; they stay open should the exec fail.
  ::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
  // The mask and an ignored SIGPIPE would pass through execve into the new image, so both are
  // reset first.
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
  std::signal(SIGPIPE, SIG_DFL);
  std::vector<std::string> args = start.args;
  if (args.empty()) args.push_back(binary->string());
  auto argv = argv_of(args);
  ::execve(binary->c_str(), argv.data(), environ);
  // Saved at once, since the calls below may change errno.
  const int error = errno;
  // The hub runs on after a failed exec, so it goes back to ignoring SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  log_line(fmt::format("hub: could not restart into {}: {}", binary->string(), std::strerror(error)));
}

bool restart_under_systemd() {
  CleanSpawn spawn;
  posix_spawn_file_actions_addopen(&spawn.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&spawn.actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {"systemd-run", "--on-active=2", "systemctl", "restart", "SaltwhistlerHub"};
  auto argv = argv_of(args);
  pid_t pid = -1;
  if (posix_spawn(&pid, "/usr/bin/systemd-run", &spawn.actions, &spawn.attr, argv.data(), environ) != 0) return false;
  // Collected in the background so it leaves no zombie; nobody waits for the outcome.
  std::thread([pid] { reap(pid); }).detach();
  return true;
}

}  // namespace

std::expected<std::string, VersionRunFailure> run_version_check(const std::filesystem::path& binary,
                                                                std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int out[2];
  // With close-on-exec neither pipe end reaches the child; the copy made on descriptor 1 lacks the
  // flag and does.
  if (::pipe2(out, O_CLOEXEC) != 0) return std::unexpected(VersionRunFailure::failed);
  CleanSpawn spawn;
  posix_spawn_file_actions_adddup2(&spawn.actions, out[1], 1);
  posix_spawn_file_actions_addopen(&spawn.actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {binary.string(), "--version"};
  auto argv = argv_of(args);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, binary.c_str(), &spawn.actions, &spawn.attr, argv.data(), environ);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return std::unexpected(VersionRunFailure::failed);
  }

  const int pidfd = open_pidfd(pid);
  std::string output;
  // `eof` needs every write end closed, the hub's own included, hence the close right after the
  // spawn.
  bool eof = false, ended = pidfd < 0;  // without a pidfd the end is seen by waitpid below
  // Both are awaited: a child can close its output and run on, or exit while a process it started
  // still holds the pipe.
  while (!(eof && ended)) {
    const int wait_ms = remaining_ms(deadline);
    if (wait_ms == 0) break;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {pidfd, POLLIN, 0}};
    const nfds_t count = pidfd < 0 ? 1 : 2;
    // poll skips a negative descriptor; a finished one left in would report ready every time and
    // make the loop spin.
    if (eof) fds[0].fd = -1;
    if (ended) fds[1].fd = -1;
    const int ready = ::poll(fds, count, wait_ms);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (fds[0].revents != 0) {
      char buffer[4096];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n > 0) {
        // Output past the cap is read and thrown away, so a talkative child does not block on a
        // full pipe: with 65,000 bytes kept, a read of 4,096 adds 536.
        output.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), version_output_cap - output.size()));
      } else if (n == 0 || errno != EINTR) {
        eof = true;
      }
    }
    if (count == 2 && fds[1].revents != 0) ended = true;
  }
  ::close(out[0]);
  if (pidfd >= 0) ::close(pidfd);
  if (!(eof && ended)) {
    ::kill(pid, SIGKILL);
    reap(pid);
    return std::unexpected(VersionRunFailure::timed_out);
  }
  if (reap(pid) != 0) return std::unexpected(VersionRunFailure::failed);
  return output;
}

bool restart_hub_service() {
  if (process_start().service) return restart_under_systemd();
  // Checked here because a failure inside the detached thread could only be logged, not returned.
  if (!running_binary_path()) return false;
  std::thread([] {
    std::this_thread::sleep_for(restart_delay);
    reexecute_self();
  }).detach();
  return true;
}

}  // namespace hub
