// The hub as a process: started in the test's own network namespace, never on the machine's network.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/build_paths.hpp"
#include "testing/loopback_http.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_waits.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::hub_binary;
using testing_support::ProcessOptions;
using testing_support::read_file;
using testing_support::TempDir;

constexpr std::string_view banner_unregistered =
    "hub: management API on 0.0.0.0:8722 (unregistered - waiting for bootstrap)";
// What the run time logs when its shutdown runs into the limit that ends a stuck one.
constexpr std::string_view shutdown_overrun = "hub: shutdown took longer than";
// The start of the banner, registered or not.
constexpr std::string_view banner_registered_or_not = "hub: management API on 0.0.0.0:8722 (";
constexpr std::string_view setup_notice =
    "setup: this hub is UNCLAIMED and can be set up from this machine, or from any device on its own LAN, for the "
    "next 15 minutes - restart the service to reopen the window";

// The lines of a log, sorted: threads that log at the same moment may reach standard error and
// hub.log in different orders, each line whole.
std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

ProcessOptions hub_options(const TempDir& state, std::vector<std::string> args = {}) {
  return {std::move(args), {{"SW_HUB_STATE_DIR", state.path().string()}, {"SW_HUB_LOG_DIR", std::nullopt}}};
}

TEST(HubProcess, VersionSwitchWinsAnywhere) {
  for (const auto& args : {std::vector<std::string>{"--service", "-V"}, {"--version"}, {"x", "--version", "y"}}) {
    ChildProcess hub(hub_binary(), {args, {}});
    EXPECT_EQ(hub.wait_exit(60s), 0);
    EXPECT_EQ(hub.stdout_text(), "0.3.61\n");
    EXPECT_EQ(hub.stderr_text(), "");
  }
}

// A word the hub does not know starts nothing: not a console hub that would hold the port, nor a
// service. The switches are case-sensitive, so -v and --Version are such words.
TEST(HubProcess, UnknownWordsPrintTheUsageAndExitTwo) {
  for (const auto& args : {std::vector<std::string>{"-v"},
                           {"--Version"},
                           {"--help"},
                           {"x"},
                           {"--service", "-s"},
                           {"--judge-probation", ""}}) {
    SCOPED_TRACE(args[0]);
    TempDir state;
    ChildProcess hub(hub_binary(), hub_options(state, args));
    EXPECT_EQ(hub.wait_exit(60s), 2);
    EXPECT_EQ(hub.stdout_text(), "");
    EXPECT_TRUE(hub.stderr_text().starts_with("usage: ovik-hub ")) << hub.stderr_text();
    EXPECT_NE(hub.stderr_text().find("ovik-hub --version | -V"), std::string::npos) << hub.stderr_text();
    EXPECT_FALSE(std::filesystem::exists(state / "Saltwhistler")) << "nothing was started";
  }
  // The judge's word alone, under the binary's own name: it refuses to take itself for the judge.
  TempDir state;
  ChildProcess judge(hub_binary(), hub_options(state, {"--judge-probation"}));
  EXPECT_EQ(judge.wait_exit(60s), 2);
  EXPECT_NE(judge.stderr_text().find("--judge-probation is run by the service's unit"), std::string::npos)
      << judge.stderr_text();
  EXPECT_FALSE(std::filesystem::exists(state / "Saltwhistler"));
}

TEST(HubProcess, ConsoleRunAnnouncesItselfAndStopsOnInterrupt) {
  for (int signo : {SIGINT, SIGTERM}) {
    TempDir state;
    ChildProcess hub(hub_binary(), hub_options(state));
    ASSERT_TRUE(hub.wait_for_stderr(setup_notice, 60s)) << hub.stderr_text();
    hub.signal(signo);
    ASSERT_EQ(hub.wait_exit(60s), 0);

    const std::string log = read_file(state / "Saltwhistler/logs/hub.log");
    const std::regex line(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*)$)");
    std::vector<std::string> texts;
    std::istringstream lines(log);
    for (std::string l; std::getline(lines, l);) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(l, m, line)) << l;
      // With no gateway configured the LinkTap task scans the LAN meanwhile; its lines are its own.
      if (m[1].str().starts_with("linktap discovery: ")) continue;
      // So does the update check's first pass, which finds no web app channel in the namespace.
      if (m[1].str().starts_with("hub: web app not refreshed - ")) continue;
      texts.push_back(m[1]);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{std::string(banner_unregistered), std::string(setup_notice),
                                               "hub: shutting down"}));
    EXPECT_EQ(sorted_lines(hub.stderr_text()), sorted_lines(log));
  }
}

// Whether the process has SIGTERM blocked, as the hub does from the moment it is loaded.
bool blocks_sigterm(pid_t pid) {
  std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigBlk:")) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  }
  return false;
}

// A stop that comes while the hub is still starting (long before its banner) does not kill it:
// the run starts, reads the stop and ends cleanly.
TEST(HubProcess, StopDuringStartUpEndsTheRunCleanly) {
  for (int signo : {SIGTERM, SIGINT}) {
    TempDir state;
    ChildProcess hub(hub_binary(), hub_options(state));
    ASSERT_TRUE(testing_support::eventually([&] { return blocks_sigterm(hub.pid()); }, 60s));
    hub.signal(signo);
    ASSERT_EQ(hub.wait_exit(120s), 0) << hub.stderr_text();
    hub.stdout_when_done(60s);  // standard error is read to its end too: the last lines included
    EXPECT_NE(hub.stderr_text().find("hub: shutting down"), std::string::npos) << hub.stderr_text();
    EXPECT_EQ(hub.stderr_text().find(shutdown_overrun), std::string::npos) << hub.stderr_text();
  }
}

// Whether a socket of this network namespace is connected to a name server's port: a name lookup
// waiting for its answer.
bool lookup_pending() {
  for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
    std::istringstream lines(read_file(table));
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote;
      fields >> slot >> local >> remote;
      if (remote.ends_with(":0035")) return true;
    }
  }
  return false;
}

// The namespace routes every address to loopback, so a name server elsewhere never answers; one
// on a loopback address is kept silent by holding its port. The held socket, or -1.
int silence_the_name_server() {
  std::istringstream conf(read_file("/etc/resolv.conf"));
  for (std::string line; std::getline(conf, line);) {
    std::istringstream words(line);
    std::string word, server;
    if (!(words >> word >> server) || word != "nameserver" || !server.starts_with("127.")) continue;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(53);
    ::inet_pton(AF_INET, server.c_str(), &addr.sin_addr);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) ::close(fd);
  }
  return -1;
}

// Whether the server ended the connection: it reads as closed, after whatever was still unread.
bool closed_by_server(int fd) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 60'000) != 1) return false;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
  }
}

// A stop with keep-alive connections open, long polls waiting and a name lookup that no name
// server answers ends the run on its own: nothing it left behind holds the process up until the
// limit that ends a stuck shutdown, and every connection is closed.
TEST(HubProcess, StopWithConnectionsOpenAndALookupUnansweredEndsWithoutTheLimit) {
  const int silent = silence_the_name_server();
  for (int signo : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signo);
    TempDir state;
    // A position source named by a host name: the hub looks it up at once.
    testing_support::write_file(state / "Saltwhistler/hub.json", R"({
      "member_keys": [{"key": "k1", "uid": "u1", "role": "owner"}],
      "gps": {"kind": "nmea", "host": "nmea-feed.example", "port": 10110, "devId": "gps1",
              "enabled": true, "protocol": "tcp"}
    })");
    ChildProcess hub(hub_binary(), hub_options(state));
    ASSERT_TRUE(hub.wait_for_stderr(banner_registered_or_not, 120s)) << hub.stderr_text();
    ASSERT_TRUE(testing_support::eventually(lookup_pending, 60s));

    std::vector<int> held;
    for (int i = 0; i < 8; ++i) {
      const int fd = testing_support::connect_loopback(8722);
      ASSERT_GE(fd, 0);
      held.push_back(fd);
      const std::string_view ping = "GET /api/hub/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
      ASSERT_EQ(::send(fd, ping.data(), ping.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ping.size()));
      char answer[16] = {};
      ASSERT_GT(::recv(fd, answer, sizeof answer - 1, 0), 0);
      EXPECT_TRUE(std::string_view(answer).starts_with("HTTP/1.1 200")) << answer;
    }
    for (int i = 0; i < 2; ++i) {
      const int fd = testing_support::connect_loopback(8722);
      ASSERT_GE(fd, 0);
      held.push_back(fd);
      const std::string_view poll =
          "GET /api/hub/linktap/state?since=0&wait=60 HTTP/1.1\r\nHost: 127.0.0.1\r\nx-ovik-key: k1\r\n\r\n";
      ASSERT_EQ(::send(fd, poll.data(), poll.size(), MSG_NOSIGNAL), static_cast<ssize_t>(poll.size()));
    }
    // The long polls are waiting: a valve state answers at once only when asked without a wait.
    const auto now = testing_support::keyed_api_call(8722, "GET", "/api/hub/linktap/state?since=0", "k1");
    EXPECT_EQ(now.status, 200) << now.body;

    hub.signal(signo);
    ASSERT_EQ(hub.wait_exit(120s), 0) << hub.stderr_text();
    hub.stdout_when_done(60s);  // standard error is read to its end too: the last lines included
    EXPECT_NE(hub.stderr_text().find("hub: shutting down"), std::string::npos) << hub.stderr_text();
    EXPECT_EQ(hub.stderr_text().find(shutdown_overrun), std::string::npos) << hub.stderr_text();
    for (const int fd : held) {
      EXPECT_TRUE(closed_by_server(fd));
      ::close(fd);
    }
  }
  if (silent >= 0) ::close(silent);
}

// A listener on the hub's default port, so that the hub cannot bind it; -1 on failure.
int take_port_8722() {
  const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Past connections of an earlier hub may linger on the port; the hub's own bind fails anyway,
  // since the port has a listener.
  const int on = 1;
  if (taken >= 0) ::setsockopt(taken, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(8722);
  if (taken < 0 || ::bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(taken, 1) != 0) {
    if (taken >= 0) ::close(taken);
    return -1;
  }
  return taken;
}

TEST(HubProcess, PortTakenExitsOneWithoutBanner) {
  const int taken = take_port_8722();
  ASSERT_GE(taken, 0);

  TempDir state;
  ChildProcess hub(hub_binary(), hub_options(state));
  EXPECT_EQ(hub.wait_exit(60s), 1);
  EXPECT_NE(hub.stderr_text().find("hub: cannot bind 0.0.0.0:8722: Address already in use"), std::string::npos)
      << hub.stderr_text();
  EXPECT_EQ(hub.stderr_text().find("management API"), std::string::npos);
  ::close(taken);
}

TEST(HubProcess, LogFolderFromEnvironment) {
  TempDir state, logs;
  auto options = hub_options(state);
  options.env["SW_HUB_LOG_DIR"] = logs.path().string();
  ChildProcess hub(hub_binary(), options);
  ASSERT_TRUE(hub.wait_for_stderr(setup_notice, 60s));
  hub.signal(SIGINT);
  ASSERT_EQ(hub.wait_exit(60s), 0);
  EXPECT_NE(read_file(logs / "hub.log").find(banner_unregistered), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(state / "Saltwhistler/logs"));
}

// The console hub over `state` with its standard error on `err` and its standard output on
// /dev/null; the child's pid.
pid_t start_hub_writing_to(const TempDir& state, int err) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    if (!entry.starts_with("SW_HUB_STATE_DIR=") && !entry.starts_with("SW_HUB_LOG_DIR=")) env.emplace_back(entry);
  }
  env.push_back("SW_HUB_STATE_DIR=" + state.path().string());
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string program = hub_binary();
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(err, STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execve(program.c_str(), argv, envp.data());
    ::_exit(127);
  }
  return pid;
}

// Waits until hub.log holds `text`; false when the hub ended first or nothing came in time.
bool logged_to_file(const TempDir& state, pid_t pid, std::string_view text) {
  const auto log = state / "Saltwhistler/logs/hub.log";
  const auto until = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < until) {
    if (std::filesystem::exists(log) && read_file(log).find(text) != std::string::npos) return true;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(HubProcess, ClosedStandardErrorDoesNotStopTheConsoleHub) {
  TempDir state;
  int err[2];
  ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
  ::close(err[0]);  // nobody will ever read the hub's standard error
  const pid_t pid = start_hub_writing_to(state, err[1]);
  ::close(err[1]);
  ASSERT_GT(pid, 0);

  // Every line still reaches hub.log, and the hub runs on.
  const auto log = state / "Saltwhistler/logs/hub.log";
  ASSERT_TRUE(logged_to_file(state, pid, setup_notice)) << read_file(log);
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(read_file(log).find("hub: shutting down"), std::string::npos);
}

// A reader that keeps the hub's standard error open and stops reading it: the pipe fills many
// times over, and the hub still answers every request at once and writes every line to hub.log.
TEST(HubProcess, StandardErrorNobodyReadsHoldsUpNothing) {
  TempDir state;
  // A member whose every update call is logged twice, as asked and as refused (a peer without a
  // key is held to a few lines a minute, so it cannot fill the pipe).
  testing_support::write_file(state / "Saltwhistler/hub.json",
                              R"({"member_keys": [{"key": "k-c", "uid": "u1", "role": "control"}]})");
  int err[2];
  ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
  const pid_t pid = start_hub_writing_to(state, err[1]);
  ::close(err[1]);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(logged_to_file(state, pid, setup_notice));

  // Each call logs two lines of some 150 bytes together; 3000 of them are 450 kB, over six times
  // what the pipe holds.
  constexpr int calls = 3000;
  const std::string refused = "hub: update REFUSED - role 'control' is not a co-owner or the owner";
  for (int i = 0; i < calls; ++i) {
    const auto reply = testing_support::keyed_api_call(8722, "POST", "/api/hub/update", "k-c");
    ASSERT_EQ(reply.status, 403) << i << ": " << reply.body;
  }
  const auto log = state / "Saltwhistler/logs/hub.log";
  const auto count = [&](std::string_view text) {
    const std::string all = read_file(log);
    std::size_t n = 0;
    for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_TRUE(testing_support::eventually([&] { return count(refused) == calls; }, 120s)) << count(refused);
  EXPECT_EQ(count("hub: update requested by role 'control'"), static_cast<std::size_t>(calls));
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(read_file(state / "Saltwhistler/logs/hub.log").find("hub: shutting down"), std::string::npos);
  ::close(err[0]);
}

TEST(HubProcess, ServiceSwitchOutsideTheServiceManagerFails) {
  TempDir state;
  auto options = hub_options(state, {"--service"});
  options.env["NOTIFY_SOCKET"] = std::nullopt;
  ChildProcess hub(hub_binary(), options);
  EXPECT_EQ(hub.wait_exit(60s), 1);
  const std::regex line(
      R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d hub: service dispatcher failed: the process was not started by the service manager\n$)");
  EXPECT_TRUE(std::regex_match(hub.stderr_text(), line)) << hub.stderr_text();
  EXPECT_EQ(hub.stdout_text(), "");
  EXPECT_FALSE(std::filesystem::exists(state / "Saltwhistler/logs/hub.log"));
}

// The service manager's end of the notify socket: a datagram socket the hub reports to.
class NotifySocket {
 public:
  explicit NotifySocket(const std::filesystem::path& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;
  ~NotifySocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool bound() const { return bound_; }
  const std::filesystem::path& path() const { return path_; }

  // The next message, or none when nothing arrives in time.
  std::optional<std::string> receive(std::chrono::milliseconds timeout) {
    pollfd fd{fd_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool bound_ = false;
};

std::size_t count_of(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

constexpr std::string_view running_report =
    "READY=1\nSTATUS=SaltwhistlerHub running: state 4, service type 0x10, controls accepted 0x5, exit code 0, "
    "service exit code 0, checkpoint 0, wait hint 0";
constexpr std::string_view stopped_report =
    "STOPPING=1\nSTATUS=SaltwhistlerHub stopped: state 1, service type 0x10, controls accepted 0x0, exit code 0, "
    "service exit code 0, checkpoint 0, wait hint 0";

ProcessOptions service_options(const TempDir& state, const NotifySocket& manager) {
  auto options = hub_options(state, {"--service"});
  options.env["NOTIFY_SOCKET"] = manager.path().string();
  return options;
}

// The hub started as a service, reporting to a notify socket of the test's own.
struct ServiceHub {
  TempDir state;
  NotifySocket manager{state / "notify"};
  ChildProcess hub{hub_binary(), service_options(state, manager)};
};

TEST(HubProcess, ServiceReportsRunningThenStoppedAroundTheRun) {
  // One stop request; two at once (distinct signals, so the kernel cannot merge them); and a
  // second one arriving while the hub is on its way out. The stop fires once in each.
  enum class Stops { one, two_at_once, second_late };
  for (const auto stops : {Stops::one, Stops::two_at_once, Stops::second_late}) {
    SCOPED_TRACE(static_cast<int>(stops));
    ServiceHub service;
    auto& [state, manager, hub] = service;
    ASSERT_TRUE(manager.bound());

    EXPECT_EQ(manager.receive(60s), running_report);
    ASSERT_TRUE(hub.wait_for_stderr(setup_notice, 60s)) << hub.stderr_text();
    EXPECT_NE(hub.stderr_text().find(banner_unregistered), std::string::npos);
    const auto ping = testing_support::loopback_http_exchange(
        8722, "GET /api/hub/ping HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(ping);
    EXPECT_TRUE(ping->starts_with("HTTP/1.1 200 OK\r\n")) << *ping;
    EXPECT_NE(ping->find(R"("ok":true)"), std::string::npos) << *ping;
    EXPECT_EQ(manager.receive(0ms), std::nullopt);  // nothing more while it runs

    hub.signal(SIGTERM);
    if (stops == Stops::two_at_once) hub.signal(SIGINT);
    if (stops == Stops::second_late) {
      ASSERT_TRUE(hub.wait_for_stderr("hub: shutting down", 60s));
      hub.signal(SIGTERM);
    }
    EXPECT_EQ(manager.receive(60s), stopped_report);
    ASSERT_EQ(hub.wait_exit(60s), 0);
    EXPECT_EQ(manager.receive(0ms), std::nullopt);
    const std::string log = read_file(state / "Saltwhistler/logs/hub.log");
    EXPECT_EQ(count_of(log, "hub: shutting down"), 1u) << log;
    EXPECT_EQ(sorted_lines(hub.stderr_text()), sorted_lines(log));
  }
}

// Under a unit with a watchdog, the serving hub tells systemd it is alive, three times per interval.
TEST(HubProcess, ServiceFeedsTheWatchdogOnceItServes) {
  TempDir state;
  NotifySocket manager{state / "notify"};
  ASSERT_TRUE(manager.bound());
  auto options = service_options(state, manager);
  options.env["WATCHDOG_USEC"] = "600000";
  ChildProcess hub(hub_binary(), options);
  EXPECT_EQ(manager.receive(60s), running_report);
  ASSERT_TRUE(hub.wait_for_stderr(banner_unregistered, 60s)) << hub.stderr_text();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(manager.receive(60s), "WATCHDOG=1") << i;
  hub.signal(SIGTERM);
  ASSERT_EQ(hub.wait_exit(60s), 0);
}

TEST(HubProcess, ServicePortTakenExitsOneWithoutStoppedReport) {
  const int taken = take_port_8722();
  ASSERT_GE(taken, 0);
  ServiceHub service;
  auto& [state, manager, hub] = service;
  ASSERT_TRUE(manager.bound());
  EXPECT_EQ(manager.receive(60s), running_report);
  EXPECT_EQ(hub.wait_exit(60s), 1);
  EXPECT_NE(hub.stderr_text().find("hub: cannot bind 0.0.0.0:8722: Address already in use"), std::string::npos)
      << hub.stderr_text();
  EXPECT_EQ(manager.receive(0ms), std::nullopt);
  ::close(taken);
}

TEST(HubProcess, ServiceWhoseRunningReportFailsDoesNotRun) {
  TempDir state;
  auto options = hub_options(state, {"--service"});
  options.env["NOTIFY_SOCKET"] = (state / "nobody-listens").string();
  ChildProcess hub(hub_binary(), options);
  EXPECT_EQ(hub.wait_exit(60s), 0);
  EXPECT_EQ(hub.stderr_text(), "");
  EXPECT_FALSE(std::filesystem::exists(state / "Saltwhistler/logs/hub.log"));
}

TEST(HubServiceUnit, IsANotifyServiceStartedWithTheServiceSwitch) {
  const std::string unit = read_file(testing_support::source_path("hub/dist/SaltwhistlerHub.service"));
  EXPECT_NE(unit.find("\nType=notify\n"), std::string::npos);
  const std::regex exec_start(R"(\nExecStart=(/\S+/ovik-hub) --service\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(unit, m, exec_start)) << unit;
  // After every stop, the judge of a release on probation beside the binary, when there is one;
  // a hub that stops turning is killed by the watchdog it feeds.
  EXPECT_NE(unit.find("\nExecStopPost=-" + m[1].str() + ".judge --judge-probation\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("\nRestart=on-failure\n"), std::string::npos);
  EXPECT_NE(unit.find("\nWatchdogSec=30\n"), std::string::npos);

  constexpr const char* analyze = "/usr/bin/systemd-analyze";
  if (!std::filesystem::exists(analyze)) GTEST_SKIP() << "systemd-analyze is not installed";
  // The check wants the program to exist: point the copy at the one just built.
  TempDir dir;
  std::string copy = unit;
  copy.replace(static_cast<std::size_t>(m.position(1)), static_cast<std::size_t>(m.length(1)), hub_binary());
  testing_support::write_file(dir / "SaltwhistlerHub.service", copy);
  ChildProcess verify(analyze, {{"verify", "--man=no", (dir / "SaltwhistlerHub.service").string()}, {}});
  EXPECT_EQ(verify.wait_exit(60s), 0);
  EXPECT_EQ(verify.stderr_text(), "");
}

}  // namespace
