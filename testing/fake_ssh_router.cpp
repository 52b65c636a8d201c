/*
 * Runs a real OpenSSH or dropbear server in its own mount and process namespaces, over a folder
 * tree that makes the machine look like a router. The constructor goes through prepare(),
 * make_host_key() and launch() in that order: the tree and settings, then the keys in the run
 * folder, then the server, which needs both. stop() kills the namespaces and saves the log;
 * restart() launches again over the same tree. shell() enters the running namespaces to run a
 * command there, so it needs a launched router.
 */
#include "testing/fake_ssh_router.hpp"

#include "testing/build_paths.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {
namespace {

namespace fs = std::filesystem;
using Server = FakeSshRouterOptions::Server;

// Far above any command a test runs on a router, on a machine whose every core is held.
constexpr std::chrono::seconds shell_hang_limit{240};

// The paths of both servers are set when the tests are built and may be empty, which
// unavailable_reason() reports.
std::string sshd_program() {
  return OVIK_TEST_SSHD;
}
std::string dropbear_program() {
  return OVIK_TEST_DROPBEAR;
}

// Standard output of a helper program run to its end.
std::string run_program(const std::string& program, std::vector<std::string> args) {
  ChildProcess child(program, {std::move(args), {}});
  auto out = child.stdout_when_done(std::chrono::seconds(60));
  const auto code = child.wait_exit(std::chrono::seconds(60));
  // A program still running after the wait has no exit code. That also differs from 0, so it
  // throws, and is shown as -1.
  if (code != 0) {
    throw std::runtime_error("fake router: " + program + " failed (" + std::to_string(code.value_or(-1)) +
                             "): " + child.stderr_text());
  }
  return out;
}

const std::vector<std::string>& busybox_applets() {
  // The list is read once per test process and shared by all routers in it. If busybox fails, the
  // exception leaves the list unset and the next call tries again.
  static const std::vector<std::string> applets = [] {
    std::vector<std::string> names;
    std::istringstream in(run_program("/usr/bin/busybox", {"--list"}));
    for (std::string name; std::getline(in, name);) {
      // busybox itself is left out, so no link of that name is put among the tools.
      if (!name.empty() && name != "busybox") names.push_back(name);
    }
    return names;
  }();
  return applets;
}

void write_executable(const fs::path& path, const std::string& content) {
  write_file(path, content);
  // The mode becomes 0755 whatever the umask: the owner may write, and all may read and run.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
}

// The machine's account files with root's password and shell set to the router's, and the
// account OpenSSH's privilege separation needs.
void write_accounts(const fs::path& etc, const std::string& password) {
  const std::string hash = run_program("/usr/bin/openssl", {"passwd", "-6", password});
  std::string passwd, shadow;
  bool has_sshd = false;
  {
    std::istringstream in(read_file("/etc/passwd"));
    for (std::string line; std::getline(in, line);) {
      // The "x" says that the password hash is in the shadow file, written below.
      if (line.starts_with("root:")) line = "root:x:0:0:root:/root:/bin/ash";
      if (line.starts_with("sshd:")) has_sshd = true;
      passwd += line + "\n";
    }
  }
  if (!has_sshd) passwd += "sshd:x:64123:65534::/run/sshd:/usr/sbin/nologin\n";
  {
    std::istringstream in(read_file("/etc/shadow"));
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("root:")) {
        // Position 5 is just after "root:", so this finds the end of the old hash. In
        // "root:*:19000:0:" it is 6, and the new hash goes in front of ":19000:0:", which keeps
        // the password ageing fields.
        const auto rest = line.find(':', 5);
        line = "root:" + hash.substr(0, hash.find('\n')) + line.substr(rest);
      }
      shadow += line + "\n";
    }
  }
  write_file(etc / "passwd", passwd);
  write_file(etc / "shadow", shadow);
  fs::permissions(etc / "shadow", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // dropbear turns away a user whose shell is not listed in /etc/shells, and root's shell is now
  // /bin/ash.
  write_file(etc / "shells", read_file("/etc/shells") + "/bin/ash\n");
}

// Where a router file goes in the folder laid over the router's /etc, /usr and /tmp.
std::string router_path(const std::string& path) {
  for (const char* top : {"/etc/", "/usr/", "/tmp/"}) {
    // The leading slash is dropped so that the path can be joined to the tree: /etc/config/network
    // becomes etc/config/network. Joining an absolute path would replace the tree's path and write
    // to the machine itself.
    if (path.starts_with(top)) return path.substr(1);
  }
  for (const char* top : {"/bin/", "/sbin/", "/lib/"}) {
    // The tree has no top folders for these, so /lib/functions.sh goes to usr/lib/functions.sh.
    if (path.starts_with(top)) return "usr" + path;
  }
  throw std::invalid_argument("fake router files live under /etc, /usr, /tmp, /bin, /sbin or /lib: " + path);
}

// Whether something listens on the address and port (the test's own network namespace).
bool listening(const std::string& address, std::uint16_t port) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (std::sscanf(address.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4) return false;
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "%02X%02X%02X%02X:%04X", d, c, b, a, port);
  std::ifstream in("/proc/net/tcp");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local == wanted && state == "0A") return true;
  }
  return false;
}

}  // namespace

std::string fake_router_program(const std::string& name) {
  return read_file(fs::path(source_dir()) / "testing" / "fake_ssh_router" / "programs" / name);
}

// Gives the first reason why a router of this kind cannot run here, or an empty text when none of
// the checks fails.
std::string FakeSshRouter::unavailable_reason(Server server) {
  if (::geteuid() != 0 || ::access("/etc/shadow", R_OK) != 0) {
    return "fake routers need root (mount namespaces, the machine's password file, the servers' sign-in)";
  }
  const std::string program = server == Server::openssh ? sshd_program() : dropbear_program();
  if (program.empty() || !fs::exists(program)) {
    return server == Server::openssh ? "OpenSSH's sshd is not there (scripts/setup extracts it)"
                                     : "dropbear is not installed (scripts/setup installs it)";
  }
  if (!fs::exists("/usr/bin/busybox")) return "busybox is not installed (scripts/setup installs it)";
  return "";
}

FakeSshRouter::FakeSshRouter(FakeSshRouterOptions options) : options_(std::move(options)) {
  prepare();
  make_host_key();
  launch();
}

FakeSshRouter::~FakeSshRouter() {
  stop();
}

void FakeSshRouter::prepare() {
  const fs::path rootfs = dir_ / "rootfs";
  write_accounts(rootfs / "etc", options_.password);
  fs::create_directories(rootfs / "usr" / "bin");
  // Root's shell in the account file is /bin/ash, so this link has to exist for a sign-in to get a
  // shell.
  fs::create_symlink("/usr/bin/busybox", rootfs / "usr" / "bin" / "ash");
  const fs::path tools = rootfs / "usr" / "local" / "sbin";
  fs::create_directories(tools);
  for (const auto& applet : busybox_applets()) fs::create_symlink("/usr/bin/busybox", tools / applet);
  const auto put = [&](const std::string& name, const std::string& content) {
    // The name may be a link to /usr/bin/busybox made just above. Writing without removing it
    // would follow the link and overwrite the machine's own busybox.
    fs::remove(tools / name);
    write_executable(tools / name, content);
  };
  for (const auto& entry : fs::directory_iterator(fs::path(source_dir()) / "testing" / "fake_ssh_router" / "tools")) {
    put(entry.path().filename().string(), read_file(entry.path()));
  }
  // OpenWrt's JSON shell library, where the router's scripts load it from.
  write_file(rootfs / "usr" / "share" / "libubox" / "jshn.sh", fake_router_program("jshn.sh"));
  // Later steps win over earlier ones: the applet links, the shared tools, these removals, then
  // the test's own tools. A name in both without_tools and tools therefore ends up present. A
  // removal affects this folder alone; hiding a program of the machine takes a whiteout.
  for (const auto& name : options_.without_tools) fs::remove(tools / name);
  for (const auto& [name, content] : options_.tools) put(name, content);
  for (const auto& [path, content] : options_.files) write_file(rootfs / router_path(path), content);
  for (const auto& [path, content] : options_.executables) write_executable(rootfs / router_path(path), content);
  for (const auto& path : options_.whiteouts) {
    // A character device 0:0 in an overlay's upper folder hides the lower file of that name.
    const fs::path whiteout = rootfs / router_path(path);
    fs::create_directories(whiteout.parent_path());
    // mknod fails if the name exists, so a file placed there by the steps above goes first, and
    // the whiteout wins over it.
    fs::remove(whiteout);
    if (::mknod(whiteout.c_str(), S_IFCHR | 0600, ::makedev(0, 0)) != 0) {
      throw std::runtime_error("fake router: cannot white out " + path);
    }
  }
  fs::create_directories(dir_ / "run");
  std::string devices;
  for (const auto& [name, kind] : options_.devices) {
    // Spaces and newlines separate the fields and entries of the device list, so a name containing
    // one would be read as something else.
    if (name.empty() || name.find_first_of("/ \n") != std::string::npos) {
      throw std::invalid_argument("fake router devices are names in /dev: " + name);
    }
    if (kind == "char") {
      devices += "c " + name + "\n";
    } else if (kind == "file") {
      devices += "f " + name + "\n";
    } else if (kind.starts_with("link:")) {
      // "link:" is 5 characters long: a device modem of kind link:ttyUSB0 gives the line "l modem
      // ttyUSB0".
      devices += "l " + name + " " + kind.substr(5) + "\n";
    } else {
      throw std::invalid_argument("fake router device kinds are char, file and link:TARGET: " + kind);
    }
  }
  write_file(dir_ / "run" / "devices", devices);
  if (!options_.meminfo.empty()) write_file(dir_ / "run" / "meminfo", options_.meminfo);
  // dropbear needs no such file; its settings are on the command line in launch(). The key paths
  // name /run/fake-router, the place where the server sees the run folder.
  if (options_.server == Server::openssh) {
    std::string config = "ListenAddress " + options_.address + ":" + std::to_string(options_.port) +
                         "\n"
                         "HostKey /run/fake-router/host_key\n"
                         "PidFile none\n"
                         "UsePAM no\n"
                         "PermitRootLogin yes\n"
                         "PasswordAuthentication yes\n"
                         "KbdInteractiveAuthentication no\n"
                         "PubkeyAuthentication no\n"
                         "StrictModes no\n"
                         "UseDNS no\n"
                         "LogLevel VERBOSE\n";
    for (const auto& type : options_.extra_host_key_types) config += "HostKey /run/fake-router/host_key_" + type + "\n";
    // sshd keeps the first value it reads for most keywords, so these lines can add settings but
    // mostly cannot change the ones above.
    for (const auto& line : options_.sshd_options) config += line + "\n";
    write_file(dir_ / "run" / "sshd_config", config);
  }
}

void FakeSshRouter::make_host_key() {
  const auto make = [&](const fs::path& key, const std::string& type) {
    // An old key must go first: ssh-keygen asks before it overwrites a file, and dropbearkey
    // refuses to.
    fs::remove(key);
    fs::remove(key.string() + ".pub");
    if (options_.server == Server::openssh) {
      std::vector<std::string> args{"-q", "-t", type, "-N", "", "-f", key.string()};
      if (type == "rsa") args.insert(args.end(), {"-b", "2048"});
      run_program("/usr/bin/ssh-keygen", args);
    } else {
      std::vector<std::string> args{"-t", type, "-f", key.string()};
      if (type == "rsa") args.insert(args.end(), {"-s", "2048"});
      run_program("/usr/bin/dropbearkey", args);
    }
  };
  make(dir_ / "run" / "host_key", options_.host_key_type);
  for (const auto& type : options_.extra_host_key_types) make(dir_ / "run" / ("host_key_" + type), type);
}

// Returns "algorithm blob" without the trailing comment, so that it can be compared with a key the
// client saw. An empty extra_type means the main host key.
std::string FakeSshRouter::host_public_key(const std::string& extra_type) const {
  const fs::path key = dir_ / "run" / (extra_type.empty() ? "host_key" : "host_key_" + extra_type);
  std::string line = options_.server == Server::openssh
                         ? read_file(key.string() + ".pub")
                         : run_program("/usr/bin/dropbearkey", {"-y", "-f", key.string()});
  // dropbearkey prints a header first; the key line begins with its algorithm.
  std::istringstream in(line);
  for (std::string l; std::getline(in, l);) {
    if (l.starts_with("ssh-") || l.starts_with("ecdsa-")) {
      std::istringstream fields(l);
      std::string algorithm, blob;
      fields >> algorithm >> blob;
      return algorithm + " " + blob;
    }
  }
  throw std::runtime_error("fake router: no public host key");
}

void FakeSshRouter::launch() {
  // setpriv has the kernel kill the process when its parent dies, so a crashed test leaves no
  // router behind. It then becomes unshare by exec, which keeps the process id that shell() relies
  // on. unshare in turn kills its child when it dies, and private propagation keeps the router's
  // mounts out of the machine's own view.
  std::vector<std::string> args{"--pdeathsig",
                                "KILL",
                                "--",
                                "/usr/bin/unshare",
                                "--pid",
                                "--fork",
                                "--kill-child=SIGKILL",
                                "--mount",
                                "--propagation",
                                "private",
                                "--mount-proc",
                                "--",
                                source_dir() + "/testing/fake_ssh_router/start",
                                dir_.path().string()};
  if (options_.server == Server::openssh) {
    // Both servers stay in the foreground and log to standard error, which is where log() and
    // wait_for_log() read.
    args.insert(args.end(), {sshd_program(), "-D", "-e", "-f", "/run/fake-router/sshd_config"});
  } else {
    args.insert(args.end(),
                {dropbear_program(), "-F", "-E", "-p", options_.address + ":" + std::to_string(options_.port), "-r",
                 "/run/fake-router/host_key", "-P", "/run/fake-router/dropbear.pid"});
  }
  process_ = std::make_unique<ChildProcess>("/usr/bin/setpriv",
                                            ProcessOptions{args, {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}}});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The router counts as started once its port listens. The loop gives up after 30 seconds, or at
  // once if the process has ended, and then shows what it printed.
  while (!listening(options_.address, options_.port)) {
    if (process_->wait_exit(std::chrono::milliseconds(0)) || std::chrono::steady_clock::now() > until) {
      throw std::runtime_error("fake router did not start: " + process_->stderr_text());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void FakeSshRouter::stop() {
  if (!process_) return;
  // Killing unshare kills the namespace's first process, and with it every process of the router.
  process_->signal(SIGKILL);
  process_->wait_exit(std::chrono::seconds(10));
  // Saved after the process has ended, so that its last lines are included, and before the child
  // object that holds them is dropped.
  log_before_ += process_->stderr_text();
  process_.reset();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A socket that lingers would make the next launch() think its server is already up, or keep
  // that server from taking the port.
  while (listening(options_.address, options_.port) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void FakeSshRouter::restart(bool keep_host_key) {
  stop();
  // All host keys are made anew, so a client that remembered the old one sees a changed key. The
  // tree is not prepared again.
  if (!keep_host_key) make_host_key();
  launch();
}

std::string FakeSshRouter::log() {
  return log_before_ + (process_ ? process_->stderr_text() : "");
}

bool FakeSshRouter::wait_for_log(const std::string& needle, std::chrono::milliseconds timeout) {
  // Text from before a restart matches at once, so waiting for something the new run prints takes
  // a needle that the old log does not have.
  if (log_before_.find(needle) != std::string::npos) return true;
  return process_ && process_->wait_for_stderr(needle, timeout);
}

std::string FakeSshRouter::shell(const std::string& command) {
  if (!process_) throw std::runtime_error("fake router is not running");
  // The namespaces' first process is unshare's child.
  const std::string children =
      read_file("/proc/" + std::to_string(process_->pid()) + "/task/" + std::to_string(process_->pid()) + "/children");
  // The kernel writes the ids with a space after each, so "4321 " gives "4321".
  const std::string first = children.substr(0, children.find(' '));
  // Joins the mount and process namespaces, so the command sees the router's files and processes.
  // /usr/local/sbin comes first in PATH, so the tools placed by prepare() are found before the
  // machine's programs.
  ChildProcess child("/usr/bin/nsenter", {{"-t", first, "-m", "-p", "--", "/bin/ash", "-c", command},
                                          {{"PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"}}});
  // The whole output, however long a busy machine makes the command take (a settings reader run
  // took 9 s on two cores that eight other programs held): the wait ends when the command has. The
  // limit only ends one that hangs, and says so, rather than handing back what it printed so far.
  const auto until = std::chrono::steady_clock::now() + shell_hang_limit;
  auto out = child.stdout_when_done(shell_hang_limit);
  // Reading the output and waiting for the exit share one limit: if the output took 239 of the 240
  // seconds, 1 is left for the exit. Past the deadline this is negative, and the wait below uses
  // 0.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  if (!child.wait_exit(std::max(left, std::chrono::milliseconds(0)))) {
    throw std::runtime_error("fake router: `" + command + "` did not end; it printed: " + out + child.stderr_text());
  }
  // The exit code is not looked at: a command that fails still returns its standard output,
  // without what it wrote to standard error.
  return out;
}

}  // namespace testing_support
