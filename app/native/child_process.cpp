/*
 * Starts programs with posix_spawnp and either collects their output or lets them go. Both ways
 * build a null-ended argument array and a list of descriptor actions that take effect in the child
 * before the program begins. The capturing way then closes its own write ends, reads both pipes to
 * their end and waits for the exit status last, because a child blocked on a full pipe would never
 * exit. The detached way leaves that wait to a background thread.
 */
#include "app/native/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace app::native {
namespace {

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

struct Fd {
  int fd = -1;
  ~Fd() { reset(); }
  // Leaves -1 behind, so that the destructor cannot close a number the system has since given to
  // another file.
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// The pointers borrow from `program` and `args`, which must outlive the spawn. "ls" with {"-l"}
// gives "ls", "-l", null.
std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by signal 9 gives 137, the same as one that exits with 137 itself.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 255;
  }
  return exit_code_of(status);
}

// Reads both pipes until each is closed, so that a child filling one never stalls on the other.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string*, 2> sinks{&out, &err};
  std::array<char, 65536> buffer;
  int open = 2;
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // A hang-up without data sets revents too, and the read below then returns 0 and retires the
      // pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips negative descriptors. The pipe itself is closed by the caller's Fd.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

std::expected<ProcessOutcome, std::string> run_process(const std::string& program, const std::vector<std::string>& args,
                                                       int stdin_fd) {
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps a program started meanwhile on another thread from inheriting a write end,
  // which would hold back the end of the output.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  Fd out_read{out_pipe[0]}, out_write{out_pipe[1]};
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  Fd err_read{err_pipe[0]}, err_write{err_pipe[1]};

  FileActions actions;
  if (stdin_fd >= 0) {
    posix_spawn_file_actions_adddup2(actions.get(), stdin_fd, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(actions.get(), out_write.fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), err_write.fd, STDERR_FILENO);
  // Actions run in order, so this must follow the dup2 calls that still need the higher
  // descriptors.
  posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

  auto argv = argv_of(program, args);
  pid_t pid = -1;
  if (const int r = ::posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ); r != 0) {
    return std::unexpected(std::string(std::strerror(r)));
  }
  // While the app holds a write end, the pipes never report their end and drain would not return.
  out_write.reset();
  err_write.reset();

  ProcessOutcome outcome;
  drain(out_read.fd, err_read.fd, outcome.out, outcome.err);
  outcome.exit_code = wait_for(pid);
  return outcome;
}

std::expected<void, std::string> start_detached(const std::string& program, const std::vector<std::string>& args) {
  FileActions actions;
  posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
  auto argv = argv_of(program, args);
  pid_t pid = -1;
  if (const int r = ::posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ); r != 0) {
    return std::unexpected(std::string(std::strerror(r)));
  }
  try {
    std::thread([pid] { wait_for(pid); }).detach();
  } catch (...) {
    // No thread to reap it: the child stays a zombie until the app ends, which harms nothing else.
  }
  return {};
}

}  // namespace app::native
