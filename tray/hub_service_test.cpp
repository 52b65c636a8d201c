/*
 * Runs the hub service calls against a private message bus and a mock systemd manager, so the
 * results depend on neither the machine's own systemd nor a user's approval. The fixture starts
 * the bus and points DBUS_SYSTEM_BUS_ADDRESS at it; a test then starts the mock with JSON
 * parameters that name the units it knows. Calls travel from the tray functions over that bus to
 * the mock, and the tests check the returned results, the mock's call log or both.
 */
#include "tray/hub_service.hpp"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "testing/build_paths.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace tray {
namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ProcessOptions;

// A private bus that the service layer takes for the system bus, with a stand-in systemd manager.
struct ServiceLayer : ::testing::Test {
  // Members are destroyed in reverse order, so the mock goes before the bus it is connected to,
  // and the directory with the socket and the log goes last.
  testing_support::TempDir dir;
  std::unique_ptr<ChildProcess> bus;
  std::unique_ptr<ChildProcess> systemd;
  std::string address;

  void SetUp() override {
    address = "unix:path=" + (dir / "system_bus").string();
    bus = std::make_unique<ChildProcess>(
        "/usr/bin/dbus-daemon",
        ProcessOptions{.args = {"--session", "--nofork", "--nopidfile", "--print-address=2", "--address=" + address},
                       .env = {}});
    // Printed once it listens: its socket file is there a moment before, still refusing.
    ASSERT_TRUE(bus->wait_for_stderr(address, std::chrono::seconds(60))) << bus->stderr_text();
    // sd-bus reads this variable when it opens the system bus, so it has to be set before a test
    // makes its first connection.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }
  void TearDown() override { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }

  void start_systemd(const std::string& parameters) {
    systemd = std::make_unique<ChildProcess>(
        OVIK_PYTHON, ProcessOptions{.args = {"-m", "dbusmock", "--system", "--template",
                                             testing_support::testdata_dir() + "/systemd_manager.py", "-p", parameters,
                                             "-l", (dir / "calls.log").string()},
                                    .env = {{"DBUS_SYSTEM_BUS_ADDRESS", address}}});
    // A started process has not necessarily claimed its bus name yet; without this wait the first
    // call of a test could find no manager.
    ASSERT_TRUE(wait_until([] { return name_has_owner("org.freedesktop.systemd1"); })) << systemd->stderr_text();
  }

  // Gives an empty string while the log does not exist yet, so a search in it finds nothing
  // instead of the read failing.
  std::string calls() {
    return std::filesystem::exists(dir / "calls.log") ? testing_support::read_file(dir / "calls.log") : "";
  }

  // Checks up to 200 times with 50 ms in between, so it gives up after about 10 s plus the time
  // the predicate itself takes.
  template <typename Predicate>
  static bool wait_until(Predicate done) {
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // Asks the bus daemon, not the named service, so it also works while that service is absent. A
  // failed connection or call counts as not owned, which lets wait_until simply try again.
  static bool name_has_owner(const char* name) {
    sd_bus* raw = nullptr;
    if (sd_bus_open_system(&raw) < 0) return false;
    // Closes the connection on the early return below as well; every poll opens a new one.
    std::unique_ptr<sd_bus, decltype(&sd_bus_flush_close_unref)> bus(raw, sd_bus_flush_close_unref);
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(raw, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                           nullptr, &reply, "s", name) < 0) {
      return false;
    }
    // sd-bus writes a D-Bus boolean as an int, so a bool would be too small to receive it.
    int owned = 0;
    sd_bus_message_read(reply, "b", &owned);
    sd_bus_message_unref(reply);
    return owned != 0;
  }
};

TEST_F(ServiceLayer, AnInstalledUnitIsPresentInAnyStateAndAMissingOneIsNot) {
  start_systemd(R"({"units": ["SaltwhistlerHub.service"]})");
  EXPECT_TRUE(service_installed()) << "stopped but installed";
  ASSERT_TRUE(change_hub_service("start"));
  EXPECT_TRUE(service_installed()) << "running";
  // LoadUnit also finds an installed unit that systemd does not currently hold in memory, which
  // GetUnit would report as missing.
  EXPECT_NE(calls().find("LoadUnit \"SaltwhistlerHub.service\""), std::string::npos) << calls();
}

TEST_F(ServiceLayer, AnotherUnitDoesNotMakeTheHubPresent) {
  start_systemd(R"({"units": ["OtherHub.service"]})");
  EXPECT_FALSE(service_installed());
}

// Covers two absences in turn: a bus with no manager on it, then no bus process at all. "start" is
// a valid verb, so its failure comes from the connection.
TEST_F(ServiceLayer, NoSystemdOnTheBusOrNoBusAtAllIsAbsent) {
  EXPECT_FALSE(service_installed());
  bus.reset();
  EXPECT_FALSE(service_installed());
  EXPECT_FALSE(change_hub_service("start"));
}

TEST_F(ServiceLayer, StartAndStopAskSystemdToReplaceTheUnitsJob) {
  start_systemd(R"({"units": ["SaltwhistlerHub.service"]})");
  ASSERT_TRUE(change_hub_service("start"));
  ASSERT_TRUE(change_hub_service("stop"));
  EXPECT_NE(calls().find("StartUnit \"SaltwhistlerHub.service\" \"replace\""), std::string::npos) << calls();
  EXPECT_NE(calls().find("StopUnit \"SaltwhistlerHub.service\" \"replace\""), std::string::npos) << calls();
  // The verb check refuses this before any connection is made.
  EXPECT_FALSE(change_hub_service("restart")) << "only the two verbs";
}

TEST_F(ServiceLayer, ElevatedCommandReturnsAtOnceAndIsCarriedOutBehind) {
  start_systemd(R"({"units": ["SaltwhistlerHub.service"]})");
  run_sc_elevated("start");
  run_sc_elevated("start");
  // The requests are made on detached threads, so the log is polled. The second search starts one
  // past the first match, so a single logged call cannot count as two.
  EXPECT_TRUE(wait_until([&] {
    const std::string log = calls();
    const auto first = log.find("StartUnit");
    return first != std::string::npos && log.find("StartUnit", first + 1) != std::string::npos;
  })) << "two choices, two requests: "
      << calls();
}

TEST_F(ServiceLayer, ARefusalIsSystemdsSentence) {
  start_systemd(R"({"units": ["SaltwhistlerHub.service"], "refuse": "Access denied"})");
  const auto refused = change_hub_service("stop");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Access denied");
  EXPECT_EQ(service_refusal_line("stop", refused.error()),
            "ovik-hub-tray: could not stop the hub service: Access denied\n");

  const auto missing = [] { return change_hub_service("start"); };
  // The old mock must go first. While it owns the name, the wait in start_systemd would succeed at
  // once, and the assignment there constructs the new process before it destroys the old one.
  systemd.reset();
  start_systemd(R"({"units": []})");
  EXPECT_EQ(missing().error(), "Unit SaltwhistlerHub.service not found.");
}

}  // namespace
}  // namespace tray
