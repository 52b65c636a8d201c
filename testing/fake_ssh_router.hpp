#pragma once

// A fake router for the router tools' tests: a real SSH server (OpenSSH's sshd, or dropbear as
// real routers run it) on its own 127.0.0.N, started in mount and PID namespaces of its own
// (testing/fake_ssh_router/start), so that its files, tools and processes never touch the
// machine's. The router's root password is known; busybox's applets and the router's own fake
// tools (testing/fake_ssh_router/tools, plus any a test adds) come first on root's PATH; /etc,
// /usr and /tmp take the files a test gives. Everything the server logs is kept.
//
// Adding a router-side fake: drop an executable script into testing/fake_ssh_router/tools (it is
// first on PATH on every fake router), pass one in FakeSshRouterOptions::tools for one test, or
// put a program at its router path with FakeSshRouterOptions::executables (an init script, the
// agent, sysupgrade; testing/fake_ssh_router/programs holds the shared ones, which
// fake_router_program() reads). Scripts run under busybox's ash, as a router's do; state they keep lives in
// the router's own files (/etc/config/..., /tmp/...), which router_file() and shell() show the
// test. OpenWrt's JSON shell library is at /usr/share/libubox/jshn.sh (a fake, programs/jshn.sh).
// The router's processes live in its own PID namespace and end with it.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace testing_support {

struct FakeSshRouterOptions {
  enum class Server { openssh, dropbear };
  Server server = Server::openssh;
  std::string address = "127.0.0.2";  // one of 127.0.0.0/8, each router its own
  std::uint16_t port = 22;
  std::string password = "router-admin-pw";
  // "ed25519", "ecdsa" or "rsa"; a new key is made at each start unless `keep_host_key`.
  std::string host_key_type = "ed25519";
  // Further host keys of other types the server also offers; OpenSSH only.
  std::vector<std::string> extra_host_key_types;
  // Further sshd_config lines ("MaxSessions 0"); OpenSSH only.
  std::vector<std::string> sshd_options;
  // Files of the router by absolute path under /etc, /usr, /tmp, /bin, /sbin or /lib
  // ("/etc/glversion"; /bin, /sbin and /lib are /usr's, as on this machine).
  std::map<std::string, std::string> files;
  // The same, made executable ("/etc/init.d/ovik-hub-lite", "/sbin/sysupgrade").
  std::map<std::string, std::string> executables;
  // Executables first on root's PATH by name ("uci"), over the shared ones of the same name.
  std::map<std::string, std::string> tools;
  // Shared tools this router lacks ("ovik-setup-usb-gps").
  std::vector<std::string> without_tools;
  // Files of the machine's /etc and /usr that the router lacks, by absolute path, hidden by an
  // overlay whiteout ("/usr/bin/sha256sum"; with the busybox applet of the same name in
  // `without_tools`, the router has no such program at all).
  std::vector<std::string> whiteouts;
  // The router's /dev holds only the basic nodes and these, by name: "char" for a character
  // device, "file" for a plain file, "link:TARGET" for a symbolic link.
  std::map<std::string, std::string> devices;
  // The router's /proc/meminfo, when given ("MemAvailable:      12 kB\n").
  std::string meminfo;
};

// A router program of testing/fake_ssh_router/programs by file name, for
// FakeSshRouterOptions::executables.
std::string fake_router_program(const std::string& name);

class FakeSshRouter {
 public:
  // Starts the server and waits until it listens. Tests skip first where fake routers cannot run
  // (SKIP_UNLESS_FAKE_ROUTERS_RUN).
  explicit FakeSshRouter(FakeSshRouterOptions options);
  ~FakeSshRouter();
  FakeSshRouter(const FakeSshRouter&) = delete;
  FakeSshRouter& operator=(const FakeSshRouter&) = delete;

  // Whether fake routers can run here (root, the server programs present); the reason if not.
  static std::string unavailable_reason(FakeSshRouterOptions::Server server = FakeSshRouterOptions::Server::openssh);

  const FakeSshRouterOptions& options() const { return options_; }
  const std::string& address() const { return options_.address; }
  std::uint16_t port() const { return options_.port; }
  const std::string& password() const { return options_.password; }

  // Stops the server and every process of the router.
  void stop();
  // Starts it again, from fresh files; with a new host key unless `keep_host_key`.
  void restart(bool keep_host_key = true);

  // The host key as OpenSSH writes a public key: "<algorithm> <base64 blob>"; given a type, that
  // of the extra key of that type.
  std::string host_public_key(const std::string& extra_type = "") const;

  // Everything the server logged so far.
  std::string log();
  // Waits until the log holds `needle`.
  bool wait_for_log(const std::string& needle, std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // Runs `command` with the router's shell inside the router's namespaces; its standard output once
  // it has ended. Throws when it does not end.
  std::string shell(const std::string& command);
  std::string router_file(const std::string& path) { return shell("cat '" + path + "'"); }

 private:
  void prepare();
  void make_host_key();
  void launch();

  FakeSshRouterOptions options_;
  TempDir dir_;
  std::string log_before_;  // what earlier runs of the server logged
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace testing_support

// Skips the test where fake routers cannot run (see FakeSshRouter::unavailable_reason).
#define SKIP_UNLESS_FAKE_ROUTERS_RUN(...)                                                                 \
  do {                                                                                                    \
    if (auto reason = ::testing_support::FakeSshRouter::unavailable_reason(__VA_ARGS__); !reason.empty()) \
      GTEST_SKIP() << reason;                                                                             \
  } while (0)
