// The hub as a process: started in the test's own network namespace, never on the machine's network.

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include <gtest/gtest.h>

#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::hub_binary;
using testing_support::ProcessOptions;
using testing_support::read_file;
using testing_support::TempDir;

// The texts below carry no time stamp. They are compared whole with the logged lines, so a change
// of wording in the hub must be made here too.
constexpr std::string_view banner_unregistered =
    "hub: management API on 0.0.0.0:8722 (unregistered - waiting for bootstrap)";
constexpr std::string_view setup_notice =
    "setup: this hub is UNCLAIMED and can be set up from this machine, or from any device on its own LAN, for the "
    "next 15 minutes - restart the service to reopen the window";

// With no value given for SW_HUB_LOG_DIR, the log is expected under the test's own state folder,
// in Saltwhistler/logs.
ProcessOptions hub_options(const TempDir& state, std::vector<std::string> args = {}) {
  return {std::move(args), {{"SW_HUB_STATE_DIR", state.path().string()}, {"SW_HUB_LOG_DIR", std::nullopt}}};
}

TEST(HubProcess, VersionSwitchWinsAnywhere) {
  // The switch is tried after another switch, alone, and between words that mean nothing, and must
  // win each time.
  for (const auto& args : {std::vector<std::string>{"--service", "-V"}, {"--version"}, {"x", "--version", "y"}}) {
    ChildProcess hub(hub_binary(), {args, {}});
    EXPECT_EQ(hub.wait_exit(10s), 0);
    EXPECT_EQ(hub.stdout_text(), "0.3.61\n");
    EXPECT_EQ(hub.stderr_text(), "");
  }
}

TEST(HubProcess, ConsoleRunAnnouncesItselfAndStopsOnInterrupt) {
  for (int signo : {SIGINT, SIGTERM}) {
    // A fresh folder for each signal keeps the hub unregistered and the log down to one run's
    // lines.
    TempDir state;
    // Switches are case-sensitive: -v and --Version run the console hub.
    ChildProcess hub(hub_binary(), hub_options(state, {"-v", "--Version"}));
    // The notice is the second of the two opening lines, so once it is seen both are out and the
    // signal cannot cut them off.
    ASSERT_TRUE(hub.wait_for_stderr(setup_notice, 20s)) << hub.stderr_text();
    hub.signal(signo);
    ASSERT_EQ(hub.wait_exit(10s), 0);

    // Read after the exit, so that the shutdown line is already in the file.
    const std::string log = read_file(state / "Saltwhistler/logs/hub.log");
    // Group 1 is the text after the stamp; a line without a stamp fails the match.
    const std::regex line(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*)$)");
    std::vector<std::string> texts;
    std::istringstream lines(log);
    for (std::string l; std::getline(lines, l);) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(l, m, line)) << l;
      texts.push_back(m[1]);
    }
    // The whole list is compared, so an extra line or another order fails too.
    EXPECT_EQ(texts, (std::vector<std::string>{std::string(banner_unregistered), std::string(setup_notice),
                                               "hub: shutting down"}));
    // Both outputs must agree to the byte, stamps included.
    EXPECT_EQ(hub.stderr_text(), log);
  }
}

TEST(HubProcess, PortTakenExitsOneWithoutBanner) {
  // The test takes the port before the hub starts; the zeroed address means every interface, as in
  // the hub's own 0.0.0.0.
  const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(taken, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(8722);
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(taken, 1), 0);

  TempDir state;
  ChildProcess hub(hub_binary(), hub_options(state));
  EXPECT_EQ(hub.wait_exit(20s), 1);
  EXPECT_NE(hub.stderr_text().find("hub: cannot bind 0.0.0.0:8722: Address already in use"), std::string::npos)
      << hub.stderr_text();
  // The banner may appear only when the port was really bound.
  EXPECT_EQ(hub.stderr_text().find("management API"), std::string::npos);
  ::close(taken);
}

TEST(HubProcess, LogFolderFromEnvironment) {
  TempDir state, logs;
  auto options = hub_options(state);
  options.env["SW_HUB_LOG_DIR"] = logs.path().string();
  ChildProcess hub(hub_binary(), options);
  ASSERT_TRUE(hub.wait_for_stderr(setup_notice, 20s));
  hub.signal(SIGINT);
  ASSERT_EQ(hub.wait_exit(10s), 0);
  EXPECT_NE(read_file(logs / "hub.log").find(banner_unregistered), std::string::npos);
  // The variable replaces the default folder, which must not be made as well.
  EXPECT_FALSE(std::filesystem::exists(state / "Saltwhistler/logs"));
}

}  // namespace
