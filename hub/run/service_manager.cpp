/*
 * Runs a service's main function on its own thread while the calling thread turns SIGTERM and
 * SIGINT into control codes for the handler the service registers. Both threads share one
 * process-wide record guarded by a mutex, and an eventfd wakes the calling thread's poll when that
 * record changes. The dispatcher must be started first, and the service then registers from inside
 * its main function. Status reports and watchdog pings reach systemd through a library loaded at
 * first use; without it they return an error or false, and the system state reads as empty.
 */
#include "hub/run/service_manager.hpp"

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-daemon.h>

namespace hub {
namespace {

std::string errno_text(int error) {
  return std::generic_category().message(error);
}

// The one dispatcher of the process.
struct Dispatcher {
  std::mutex mutex;
  // True from the end of a successful setup until the service thread has been joined; it refuses a
  // second start and lets registration through.
  bool running = false;
  std::string service_name;
  // Null until the service registers, and for that time the dispatch loop does not read signals.
  ServiceControlHandler handler = nullptr;
  void* context = nullptr;
  // Set by the service thread once its main function has returned; the dispatch loop's only way
  // out.
  bool service_done = false;
  int wake_fd = -1;  // eventfd: a handler was registered, or the service's main function returned
};

Dispatcher dispatcher;

// Adds one to the eventfd counter so that the poll returns. Both callers hold the mutex and change
// the record first, so the woken loop finds the change and the descriptor still belongs to this
// run. Several wakes before one read merge into one.
void wake_dispatcher() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(dispatcher.wake_fd, &one, sizeof one);
}

// Owns a descriptor and closes it at the end of its scope, which covers the early error returns. A
// negative value, as a failed call gives, is kept for the caller to test and is not closed.
// Copying is off because two owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// libsystemd, loaded when the service first needs it: a console run does without it, and no start
// pays for loading it and the half-dozen libraries it brings before the hub can answer.
struct Systemd {
  // decltype does not evaluate its operand, so these pointers take their types from the systemd
  // headers without making the program link against the library.
  decltype(&sd_pid_notify) pid_notify = nullptr;
  decltype(&sd_bus_open_system) bus_open_system = nullptr;
  decltype(&sd_bus_set_method_call_timeout) bus_set_method_call_timeout = nullptr;
  decltype(&sd_bus_get_property_string) bus_get_property_string = nullptr;
  decltype(&sd_bus_error_free) bus_error_free = nullptr;
  decltype(&sd_bus_flush_close_unref) bus_flush_close_unref = nullptr;
};

// Stores the symbol with the type of the pointer it is bound to. False when the library lacks the
// name, which ends the chain of bindings in systemd().
template <class F>
bool bind_symbol(void* library, const char* name, F& f) {
  f = reinterpret_cast<F>(::dlsym(library, name));
  return f != nullptr;
}

// Null when the library cannot be loaded.
const Systemd* systemd() {
  // A local static is initialised once even if two threads arrive together, such as the dispatcher
  // asking for the system state while the service reports its status. A failed load is remembered
  // as null and not tried again.
  static const Systemd* const loaded = []() -> const Systemd* {
    void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static Systemd s;
    // One missing symbol rejects the whole table, so a caller with a non-null result need not test
    // single members. The library is not closed afterwards, because the pointers lead into it.
    const bool bound = bind_symbol(library, "sd_pid_notify", s.pid_notify) &&
                       bind_symbol(library, "sd_bus_open_system", s.bus_open_system) &&
                       bind_symbol(library, "sd_bus_set_method_call_timeout", s.bus_set_method_call_timeout) &&
                       bind_symbol(library, "sd_bus_get_property_string", s.bus_get_property_string) &&
                       bind_symbol(library, "sd_bus_error_free", s.bus_error_free) &&
                       bind_symbol(library, "sd_bus_flush_close_unref", s.bus_flush_close_unref);
    return bound ? &s : nullptr;
  }();
  return loaded;
}

// systemd's system state, "stopping" while the system shuts down; empty when the manager cannot be
// asked (no system bus, or no systemd on it).
std::string manager_system_state() {
  const Systemd* sd = systemd();
  if (sd == nullptr) return {};
  sd_bus* bus = nullptr;
  if (sd->bus_open_system(&bus) < 0) return {};
  // The answer only tells stop from shutdown: never hold a stop up for long waiting for it.
  sd->bus_set_method_call_timeout(bus, 1'000'000);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  char* state = nullptr;
  std::string result;
  if (sd->bus_get_property_string(bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                  "org.freedesktop.systemd1.Manager", "SystemState", &error, &state) >= 0 &&
      state != nullptr) {
    // Copied because the caller owns the returned buffer and frees it just below.
    result = state;
  }
  std::free(state);
  sd->bus_error_free(&error);
  sd->bus_flush_close_unref(bus);
  return result;
}

std::string_view state_name(std::uint32_t state) {
  switch (state) {
    case service_stopped:
      return "stopped";
    case service_start_pending:
      return "start pending";
    case service_stop_pending:
      return "stop pending";
    case service_running:
      return "running";
    case service_continue_pending:
      return "continue pending";
    case service_pause_pending:
      return "pause pending";
    case service_paused:
      return "paused";
    default:
      return "unknown";
  }
}

// Waits for control signals and service events until the service's main function has returned.
void dispatch_controls(int signal_fd) {
  for (;;) {
    bool watch_signals;
    {
      std::lock_guard lock(dispatcher.mutex);
      if (dispatcher.service_done) return;
      // Without a handler the signalfd is left out of the poll. A SIGTERM that arrives during
      // start-up then stays pending and is delivered once the service registers, instead of being
      // read and lost.
      watch_signals = dispatcher.handler != nullptr;
    }
    pollfd fds[2] = {{dispatcher.wake_fd, POLLIN, 0}, {signal_fd, POLLIN, 0}};
    if (::poll(fds, watch_signals ? 2 : 1, -1) < 0) continue;  // EINTR: look again
    if (fds[0].revents & POLLIN) {
      std::uint64_t count;
      // Reading resets the counter to zero; otherwise the poll would return at once in every later
      // round.
      [[maybe_unused]] const auto n = ::read(dispatcher.wake_fd, &count, sizeof count);
    }
    if (!watch_signals || !(fds[1].revents & POLLIN)) continue;
    signalfd_siginfo info{};
    if (::read(signal_fd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
    const int signo = static_cast<int>(info.ssi_signo);
    // Only SIGTERM depends on the system state, so SIGINT is spared the bus call. The mutex is not
    // held here, and the service thread can register or finish while the answer is awaited.
    const auto control = control_for_signal(signo, signo == SIGTERM ? manager_system_state() : std::string());
    if (control == 0) continue;
    ServiceControlHandler handler;
    void* context;
    {
      std::lock_guard lock(dispatcher.mutex);
      handler = dispatcher.handler;
      context = dispatcher.context;
    }
    // Called outside the mutex with copied pointers, so the handler may register again without a
    // deadlock. The service's main function can return while this call is still running, so the
    // context must stay valid until the dispatcher returns.
    handler(control, 0, nullptr, context);
  }
}

}  // namespace

std::uint32_t control_for_signal(int signo, std::string_view system_state) {
  if (signo == SIGTERM) return system_state == "stopping" ? service_control_shutdown : service_control_stop;
  if (signo == SIGINT) return service_control_stop;
  return 0;
}

std::string service_notify_message(std::string_view service_name, const ServiceStatus& status) {
  std::string message;
  if (status.current_state == service_running) message = "READY=1\n";
  if (status.current_state == service_stop_pending || status.current_state == service_stopped) {
    message = "STOPPING=1\n";
  }
  // Appended for every state, so a pending or paused state yields the STATUS line alone. The
  // service type and the accepted controls are printed in hexadecimal with their prefix, the other
  // numbers in decimal.
  message += fmt::format(
      "STATUS={} {}: state {}, service type {:#x}, controls accepted {:#x}, exit code {}, service exit code {}, "
      "checkpoint {}, wait hint {}",
      service_name, state_name(status.current_state), status.current_state, status.service_type,
      status.controls_accepted, status.win32_exit_code, status.service_specific_exit_code, status.check_point,
      status.wait_hint);
  return message;
}

std::expected<void, std::string> start_service_ctrl_dispatcher(std::string_view service_name,
                                                               ServiceMainFunction service_main) {
  const char* notify_socket = std::getenv("NOTIFY_SOCKET");
  if (notify_socket == nullptr || *notify_socket == '\0') {
    return std::unexpected(std::string("the process was not started by the service manager"));
  }
  {
    std::lock_guard lock(dispatcher.mutex);
    // Tested before the signal mask changes, so a second start refused here has no side effects.
    if (dispatcher.running) return std::unexpected(std::string("the service dispatcher is already running"));
  }

  // Blocked before any other thread exists, so every thread of the run inherits the mask and only
  // the dispatcher sees these signals (no handler of the run time races it).
  sigset_t controls;
  sigemptyset(&controls);
  sigaddset(&controls, SIGTERM);
  sigaddset(&controls, SIGINT);
  // pthread_sigmask returns the error number itself, while signalfd and eventfd below leave it in
  // errno.
  if (const int error = ::pthread_sigmask(SIG_BLOCK, &controls, nullptr); error != 0) {
    return std::unexpected(fmt::format("the stop signals cannot be blocked: {}", errno_text(error)));
  }
  // The mask has to be in place first: a signal that is not blocked takes its default action and
  // would end the process instead of waiting here to be read.
  const Fd signal_fd(::signalfd(-1, &controls, SFD_CLOEXEC));
  if (signal_fd.get() < 0) {
    return std::unexpected(fmt::format("the stop signals cannot be watched: {}", errno_text(errno)));
  }
  const Fd wake_fd(::eventfd(0, EFD_CLOEXEC));
  if (wake_fd.get() < 0) {
    return std::unexpected(fmt::format("the service dispatcher cannot wait for events: {}", errno_text(errno)));
  }
  {
    // The whole record is filled before the service thread starts, because the service may
    // register at once. What an earlier run left in the handler, the context and service_done is
    // cleared here.
    std::lock_guard lock(dispatcher.mutex);
    dispatcher.running = true;
    dispatcher.service_name = service_name;
    dispatcher.handler = nullptr;
    dispatcher.context = nullptr;
    dispatcher.service_done = false;
    dispatcher.wake_fd = wake_fd.get();
  }
  // Must run before the descriptors close at the end of this function, so that a later
  // registration is refused and does not write to a closed eventfd.
  auto finish = [] {
    std::lock_guard lock(dispatcher.mutex);
    dispatcher.running = false;
    dispatcher.handler = nullptr;
    dispatcher.context = nullptr;
    dispatcher.wake_fd = -1;
  };

  // The argument array needs a writable, null-terminated string, which a string_view does not
  // provide. The thread holds this copy by reference, and the join below keeps it alive long
  // enough.
  std::string name(service_name);
  std::thread service_thread;
  try {
    service_thread = std::thread([service_main, &name] {
      std::vector<char*> argv{name.data(), nullptr};
      service_main(1, argv.data());
      std::lock_guard lock(dispatcher.mutex);
      dispatcher.service_done = true;
      wake_dispatcher();
    });
  } catch (const std::system_error& e) {
    // Without a service thread nobody would set service_done, so dispatching would not end; the
    // record is reset instead.
    finish();
    return std::unexpected(fmt::format("the service thread cannot be started: {}", e.code().message()));
  }
  dispatch_controls(signal_fd.get());
  // The loop can leave while the thread is still on its last lines, so the join has to come before
  // the record is reset and the name goes.
  service_thread.join();
  finish();
  return {};
}

std::expected<ServiceStatusHandle, std::string> register_service_ctrl_handler(std::string_view service_name,
                                                                              ServiceControlHandler handler,
                                                                              void* context) {
  std::lock_guard lock(dispatcher.mutex);
  if (!dispatcher.running) return std::unexpected(std::string("the service dispatcher is not running"));
  if (service_name != dispatcher.service_name) {
    return std::unexpected(fmt::format("the service {} is not run by this dispatcher", service_name));
  }
  // A second registration replaces the first; the dispatcher holds one handler at a time.
  dispatcher.handler = handler;
  dispatcher.context = context;
  // The dispatcher may be sitting in a poll that leaves the signalfd out; the wake makes it look
  // again and start watching signals.
  wake_dispatcher();
  return ServiceStatusHandle{std::string(service_name)};
}

std::optional<std::chrono::microseconds> service_watchdog_interval() {
  const char* usec = std::getenv("WATCHDOG_USEC");
  if (usec == nullptr || *usec == '\0') return std::nullopt;
  char* end = nullptr;
  // strtoull reports overflow through errno, so it is cleared first. Trailing text and zero also
  // count as no watchdog: 30000000 gives 30 seconds, while 30s gives none.
  errno = 0;
  const unsigned long long value = std::strtoull(usec, &end, 10);
  if (errno != 0 || *end != '\0' || value == 0) return std::nullopt;
  // Meant for this process only: a program it starts inherits the variable, not the watch.
  if (const char* pid = std::getenv("WATCHDOG_PID"); pid != nullptr && *pid != '\0') {
    if (std::strtoll(pid, nullptr, 10) != static_cast<long long>(::getpid())) return std::nullopt;
  }
  return std::chrono::microseconds(value);
}

bool notify_service_watchdog() {
  const Systemd* sd = systemd();
  // The call returns a positive number when the message was sent, 0 when there is no notify socket
  // and a negative error number on failure, so 0 is not success. The second argument keeps the
  // environment variable in place for later messages.
  return sd != nullptr && sd->pid_notify(0, 0, "WATCHDOG=1") > 0;
}

std::expected<void, std::string> set_service_status(const ServiceStatusHandle& handle, const ServiceStatus& status) {
  const auto message = service_notify_message(handle.service_name, status);
  const Systemd* sd = systemd();
  if (sd == nullptr) {
    return std::unexpected(
        fmt::format("the service manager could not be sent the status: libsystemd cannot be loaded"));
  }
  const int sent = sd->pid_notify(0, 0, message.c_str());
  if (sent < 0) {
    return std::unexpected(fmt::format("the service manager could not be sent the status: {}", errno_text(-sent)));
  }
  if (sent == 0) return std::unexpected(std::string("the service manager has no notify socket"));
  return {};
}

}  // namespace hub
