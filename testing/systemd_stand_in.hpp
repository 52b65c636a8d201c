#pragma once

// A private bus that the code under test takes for the system bus (DBUS_SYSTEM_BUS_ADDRESS, for
// this process and the programs it starts), and on it a stand-in for systemd's manager
// (testing/systemd_manager.py, whose parameters say which units it has and how it behaves).

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "testing/build_paths.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace testing_support {

class SystemdStandIn {
 public:
  SystemdStandIn() {
    address_ = "unix:path=" + (dir_ / "system_bus").string();
    // The daemon prints its address once it listens; its socket file is there a moment before
    // (bound, not yet listening), when a connection is still refused.
    bus_ = std::make_unique<ChildProcess>(
        "/usr/bin/dbus-daemon",
        ProcessOptions{{"--session", "--nofork", "--nopidfile", "--print-address=2", "--address=" + address_}, {}});
    bus_ready_ = bus_->wait_for_stderr(address_, std::chrono::seconds(60));
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~SystemdStandIn() {
    systemd_.reset();
    bus_.reset();
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
  SystemdStandIn(const SystemdStandIn&) = delete;
  SystemdStandIn& operator=(const SystemdStandIn&) = delete;

  // Starts the manager with `parameters` (a JSON object) and waits until `answers` (a check of
  // the caller's, such as a unit query) succeeds; false when it never does.
  template <typename Answers>
  bool start(const std::string& parameters, Answers answers) {
    if (!bus_ready_) return false;
    systemd_ = std::make_unique<ChildProcess>(
        "/usr/bin/python3",
        ProcessOptions{{"-m", "dbusmock", "--system", "--template", source_path("testing/systemd_manager.py"), "-p",
                        parameters, "-l", (dir_ / "calls.log").string()},
                       {{"DBUS_SYSTEM_BUS_ADDRESS", address_}}});
    for (int i = 0; i < 600; ++i) {
      if (answers()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void stop() { systemd_.reset(); }
  std::string stderr_text() { return systemd_ ? systemd_->stderr_text() : ""; }

  // The calls the manager got, one a line ("StartUnit "SaltwhistlerHub.service" "replace"").
  std::string calls() const { return std::filesystem::exists(dir_ / "calls.log") ? read_file(dir_ / "calls.log") : ""; }

  // Puts a unit in an active state, as if it had started or stopped by itself.
  bool set_active_state(const std::string& unit, const std::string& state) {
    ChildProcess send(
        "/usr/bin/dbus-send",
        ProcessOptions{{"--system", "--print-reply", "--dest=org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                        "org.freedesktop.DBus.Mock.SetActiveState", "string:" + unit, "string:" + state},
                       {{"DBUS_SYSTEM_BUS_ADDRESS", address_}}});
    return send.wait_exit(std::chrono::seconds(60)) == 0;
  }

 private:
  TempDir dir_;
  std::string address_;
  std::unique_ptr<ChildProcess> bus_, systemd_;
  bool bus_ready_ = false;
};

}  // namespace testing_support
