#include "app/router_ssh/router_probe.hpp"

#include <regex>

#include <gtest/gtest.h>

#include "testing/build_paths.hpp"
#include "testing/fake_ssh_router.hpp"
#include "testing/router_ssh_test_bed.hpp"

namespace app::router_ssh {
namespace {

using testing_support::FakeSshRouter;
using testing_support::FakeSshRouterOptions;
using testing_support::read_file;
using testing_support::RouterSshTestBed;
using Server = FakeSshRouterOptions::Server;

std::string fixture(const std::string& name) {
  return read_file(testing_support::testdata_dir() + "/probe/" + name);
}

TEST(RouterProbeScript, IsTheStatementsOnOneLine) {
  // The script is built from literal pieces that carry their own separators. Here each statement
  // stands whole and the separators are added in between, so a lost semicolon or space in a piece
  // shows as a difference.
  const std::string statements[] = {
      R"sh(sw_esc() { sed -e 's/\\/\\\\/g' -e 's/\r/\\r/g' | sed -e ':a' -e '$!N' -e '$!ba' -e 's/\n/\\n/g'; })sh",
      R"sh(echo "SW_BOARD=$(cat /tmp/sysinfo/board_name 2>/dev/null | sw_esc)")sh",
      R"sh(echo "SW_GLVERSION=$(cat /etc/glversion 2>/dev/null | sw_esc)")sh",
      R"sh(echo "SW_MEM=$(awk '/^MemAvailable:/{print $2 * 1024}' /proc/meminfo 2>/dev/null)")sh",
      R"sh([ -f /etc/sw-release ] && echo SW_OS=1)sh",
      R"sh(up='')sh",
      R"sh(for s in $(uci -q show wireless | sed -n 's/^wireless\.\([^.=]*\)=wifi-iface$/\1/p'); do [ "$(uci -q get wireless.$s.disabled)" = 1 ] && continue; [ "$(uci -q get wireless.$s.mode)" = sta ] && { up=$s; break; }; done)sh",
      R"sh(if [ -n "$up" ]; then echo SW_UPLINK=wifi; echo "SW_UPLINK_SSID=$(uci -q get wireless.$up.ssid | sw_esc)"; else echo SW_UPLINK=none; fi)sh",
      R"sh(echo SW_PROBE_OK)sh",
  };
  std::string joined;
  // The separator goes before each statement but the first, so the result neither starts nor ends
  // with one.
  for (const auto& statement : statements) joined += (joined.empty() ? "" : "; ") + statement;
  EXPECT_EQ(ROUTER_PROBE_SCRIPT, joined);
  EXPECT_EQ(ROUTER_PROBE_SCRIPT.find('\n'), std::string_view::npos);
}

// The answer with the machine-dependent memory figure checked and put aside.
std::string with_memory_masked(const std::string& answer) {
  // The first digit must not be 0, so an empty or zero figure fails. The text then stays unmasked,
  // and the caller's comparison fails as well.
  const std::regex memory("SW_MEM=[1-9][0-9]*\n");
  EXPECT_TRUE(std::regex_search(answer, memory)) << answer;
  return std::regex_replace(answer, memory, "SW_MEM=<bytes>\n");
}

// One router set-up with its expected answer: files maps a path on the router to its contents,
// tools a command name to the script run in its place.
struct ProbeCase {
  const char* what;
  Server server;
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> tools;
  std::string answer;  // with SW_MEM=<bytes>
};

TEST(SwOsProbe, AnswersWhatTheRouterPrintedAsItCame) {
  const std::string board = "glinet,gl-mt3000";
  // What is missing shows in two ways: a missing board or version file leaves an empty marker,
  // while SW_OS is left out altogether. In the escaping case the version file's final line feed is
  // dropped and the inner one becomes a backslash and an n, so no SW_OS line of its own appears.
  // The cut-short case has no SW_PROBE_OK, yet the call still succeeds: that marker is what tells
  // a whole answer from a partial one.
  const ProbeCase cases[] = {
      {"stock firmware with a Wi-Fi uplink",
       Server::openssh,
       {{"/tmp/sysinfo/board_name", board + "\n"},
        {"/etc/glversion", "4.3.7\n"},
        {"/etc/config/wireless", fixture("wireless-station")}},
       {},
       "SW_BOARD=glinet,gl-mt3000\nSW_GLVERSION=4.3.7\nSW_MEM=<bytes>\nSW_UPLINK=wifi\nSW_UPLINK_SSID=Marina "
       "Guest\nSW_PROBE_OK\n"},
      {"the same on dropbear",
       Server::dropbear,
       {{"/tmp/sysinfo/board_name", board + "\n"},
        {"/etc/glversion", "4.3.7\n"},
        {"/etc/config/wireless", fixture("wireless-station")}},
       {},
       "SW_BOARD=glinet,gl-mt3000\nSW_GLVERSION=4.3.7\nSW_MEM=<bytes>\nSW_UPLINK=wifi\nSW_UPLINK_SSID=Marina "
       "Guest\nSW_PROBE_OK\n"},
      {"the product's OS, no firmware version, a wired uplink",
       Server::openssh,
       {{"/tmp/sysinfo/board_name", board + "\n"},
        {"/etc/sw-release", "SW_OS_VERSION=1.4.0\n"},
        {"/etc/config/wireless", fixture("wireless-wired")}},
       {},
       "SW_BOARD=glinet,gl-mt3000\nSW_GLVERSION=\nSW_MEM=<bytes>\nSW_OS=1\nSW_UPLINK=none\nSW_PROBE_OK\n"},
      {"a disabled station before an enabled one",
       Server::openssh,
       {{"/tmp/sysinfo/board_name", board + "\n"},
        {"/etc/glversion", "4.5.0\n"},
        {"/etc/config/wireless", fixture("wireless-two-stations")}},
       {},
       "SW_BOARD=glinet,gl-mt3000\nSW_GLVERSION=4.5.0\nSW_MEM=<bytes>\nSW_UPLINK=wifi\nSW_UPLINK_SSID=Marina Guest "
       "5G\nSW_PROBE_OK\n"},
      {"no board file and no wireless configuration",
       Server::openssh,
       {},
       {},
       "SW_BOARD=\nSW_GLVERSION=\nSW_MEM=<bytes>\nSW_UPLINK=none\nSW_PROBE_OK\n"},
      {"names that hold line breaks and backslashes are printed escaped, each on one line",
       Server::openssh,
       {{"/tmp/sysinfo/board_name", board + "\n"}, {"/etc/glversion", "4.3.7\nSW_OS=1\n"}},
       // A station whose network calls itself "Dock \ 5", a line feed, "SW_OS=1" and a CR.
       {{"uci",
         "#!/bin/ash\n"
         "case \"$2\" in\n"
         "show) echo 'wireless.sta=wifi-iface' ;;\n"
         "get) case \"$3\" in wireless.sta.mode) echo sta ;; wireless.sta.ssid) printf 'Dock \\\\ 5\\nSW_OS=1\\r\\n' "
         ";; "
         "*) exit 1 ;; esac ;;\n"
         "esac\n"}},
       "SW_BOARD=glinet,gl-mt3000\nSW_GLVERSION=4.3.7\\nSW_OS=1\nSW_MEM=<bytes>\nSW_UPLINK=wifi\nSW_UPLINK_SSID=Dock "
       "\\\\ 5\\nSW_OS=1\\r\nSW_PROBE_OK\n"},
      {"a line cut short is answered as it is",
       Server::openssh,
       {{"/tmp/sysinfo/board_name", board + "\n"}, {"/etc/glversion", "4.3.7\n"}},
       // Ends the probe's shell, the parent of the command substitution that runs uci.
       {{"uci", "#!/bin/ash\nset -- $(cat /proc/$PPID/stat)\nkill -9 $4\n"}},
       "SW_BOARD=glinet,gl-mt3000\nSW_GLVERSION=4.3.7\nSW_MEM=<bytes>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Skipping leaves the whole test, so the cases after this one are not run either.
    if (auto reason = FakeSshRouter::unavailable_reason(c.server); !reason.empty()) GTEST_SKIP() << reason;
    FakeSshRouterOptions options;
    options.server = c.server;
    options.files = c.files;
    options.tools = c.tools;
    FakeSshRouter router(options);
    RouterSshTestBed bed;
    // The port is left out here and given in the sign-in test, so the call is tried both ways.
    const auto answer = bed.call("sw_os_probe", nlohmann::json{{"host", "127.0.0.2"}, {"password", router.password()}});
    ASSERT_TRUE(answer) << answer.error();
    // Reading a non-string as std::string would throw, so the type is settled first.
    ASSERT_TRUE(answer->is_string()) << answer->dump();
    EXPECT_EQ(with_memory_masked(answer->get<std::string>()), c.answer);
  }
}

// The password is the only thing wrong here, so the exact sentence shows that a refused sign-in is
// told apart from a failed connection.
TEST(SwOsProbe, AWrongPasswordAnswersTheSignInSentenceAndNoOutput) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN(Server::dropbear);
  FakeSshRouterOptions options;
  options.server = Server::dropbear;
  FakeSshRouter router(options);
  RouterSshTestBed bed;
  const auto answer =
      bed.call("sw_os_probe", nlohmann::json{{"host", "127.0.0.2"}, {"password", "wrong"}, {"port", 22}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(),
            "The router refused the admin password over SSH — check the password, and that SSH access is enabled on "
            "the LAN.");
}

}  // namespace
}  // namespace app::router_ssh
