#include "app/native/hub_status.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "common/systemd_manager.hpp"
#include "testing/systemd_stand_in.hpp"

namespace app::native {

using common::SystemdManager;

namespace hub_status_test {
namespace {

// Something listening on the hub's port, as a hub run by hand does.
class HubPort {
 public:
  // A constructor cannot return a failure, so callers check listening() before they rely on the
  // port.
  HubPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(hub_api_port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Rows bind the same port one after another; without this option, connections of an earlier
    // row still in TIME_WAIT could make bind fail.
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Nothing ever calls accept: the kernel completes the handshake for connections in the
    // backlog, which is enough for port_answers.
    listening_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 16) == 0;
  }
  ~HubPort() { ::close(fd_); }
  bool listening() const { return listening_; }

 private:
  int fd_ = -1;
  bool listening_ = false;
};

bool systemd_answers() {
  const auto systemd = SystemdManager::connect(false);
  return systemd && systemd->unit_state("probe.service").has_value();
}

// Puts the three flags into one comparable text: installed and running without auto-start gives
// "installed running -".
std::string flags(const HubServiceStatus& s) {
  return std::string(s.installed ? "installed" : "-") + " " + (s.running ? "running" : "-") + " " +
         (s.auto_start ? "auto" : "-");
}

struct Row {
  const char* what;
  std::optional<std::string> systemd;  // the stand-in's parameters; none: nothing owns its name
  // Whether a HubPort listens while the row's status is read.
  bool port;
  std::string flags;
  // Whether the auto-start note is expected; it is empty when no hub was found.
  bool note;
  std::string detail;
};

TEST(HubServiceStatus, EachStateOfTheTable) {
  const std::string inferred(inferred_status_text);
  // Two rows show which source wins: a failed unit still counts as running when the port answers,
  // and a "disabled" that cannot be read counts as auto-start.
  const Row rows[] = {
      {"no unit, port silent", R"({"units": {}})", false, "- - -", false, ""},
      {"no unit, a hub on its port", R"({"units": {}})", true, "installed running auto", true, inferred},
      {"systemd not on the bus, port silent", std::nullopt, false, "- - -", false, ""},
      {"systemd not on the bus, a hub on its port", std::nullopt, true, "installed running auto", true, inferred},
      {"installed, stopped, on demand",
       R"({"units": {"SaltwhistlerHub.service": {"active": "inactive", "file": "disabled"}}})", false, "installed - -",
       true, ""},
      {"installed, running, with the computer",
       R"({"units": {"SaltwhistlerHub.service": {"active": "active", "file": "enabled"}}})", false,
       "installed running auto", true, ""},
      {"installed, failed, but its port answers",
       R"({"units": {"SaltwhistlerHub.service": {"active": "failed", "file": "enabled"}}})", true,
       "installed running auto", true, ""},
      {"installed and running, its file state not readable",
       R"({"hide_file_state": true, "units": {"SaltwhistlerHub.service": {"active": "active", "file": "disabled"}}})",
       false, "installed running auto", true, ""},
      {"only the legacy unit", R"({"units": {"MarrowfenHub.service": {"active": "active"}}})", false, "- - -", false,
       ""},
  };
  for (const auto& row : rows) {
    testing_support::SystemdStandIn bus;
    if (row.systemd) {
      ASSERT_TRUE(bus.start(*row.systemd, systemd_answers)) << row.what << bus.stderr_text();
    }
    // Filled only in rows that want a listener; its destructor frees the port at the end of the
    // row.
    std::optional<HubPort> port;
    if (row.port) {
      ASSERT_TRUE(port.emplace().listening()) << row.what;
    }
    const auto s = read_hub_service_status();
    EXPECT_EQ(flags(s), row.flags) << row.what;
    EXPECT_EQ(s.auto_start_note, row.note ? std::string(auto_start_note_text) : "") << row.what;
    EXPECT_EQ(s.detail, row.detail) << row.what;
    // The reader leaves these three at their defaults, so they are the same in every row.
    EXPECT_TRUE(s.supported);
    EXPECT_EQ(s.auto_start_off_blocked, "");
    EXPECT_EQ(s.start_blocked, "");
  }
}

TEST(HubServiceStatus, WithoutASystemBusNothingIsThereAndTheDetailSaysWhy) {
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus", 1);
  // The port answers here, yet the flags must stay off: without a bus connection nothing is
  // inferred from the port.
  HubPort port;
  ASSERT_TRUE(port.listening());
  const auto s = read_hub_service_status();
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  EXPECT_EQ(flags(s), "- - -");
  EXPECT_EQ(s.auto_start_note, "");
  EXPECT_TRUE(s.detail.starts_with("the system bus is not reachable")) << s.detail;
}

TEST(HubServiceStatus, IsWrittenWithItsMembersInOrder) {
  HubServiceStatus s;
  s.installed = true;
  s.auto_start_note = "n";
  // Comparing the whole text checks the order of the members too, and that unset texts are written
  // as "" and not as null.
  EXPECT_EQ(answer_json(Answer(to_json(s))),
            R"({"supported":true,"installed":true,"running":false,"auto_start":false,"auto_start_note":"n",)"
            R"("auto_start_off_blocked":"","start_blocked":"","detail":""})");
}

TEST(HubServiceStatus, APortNobodyListensOnIsSilent) {
  // This must come before the listener exists, while the port is still free.
  EXPECT_FALSE(port_answers(hub_api_port, hub_port_timeout));
  HubPort port;
  ASSERT_TRUE(port.listening());
  EXPECT_TRUE(port_answers(hub_api_port, hub_port_timeout));
}

}  // namespace
}  // namespace hub_status_test
}  // namespace app::native
