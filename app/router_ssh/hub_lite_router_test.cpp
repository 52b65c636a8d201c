/*
 * Drives the commands by name through a test bed, mostly against a fake router whose files,
 * programs and devices are set per test, and then looks at both the answer and the state left on
 * the router. Tests that build a fake router first skip themselves where such routers cannot run;
 * the remaining ones compare pure functions and script texts, or expect a refusal before any
 * connection. Answers and scripts are compared in full, so a changed sentence or script line has
 * to be changed here as well.
 */
#include "app/router_ssh/hub_lite_router.hpp"

#include <gtest/gtest.h>

#include "testing/fake_ssh_router.hpp"
#include "testing/router_ssh_test_bed.hpp"

namespace app::router_ssh {
namespace hub_lite_router_test {
namespace {

using json = nlohmann::json;
using testing_support::fake_router_program;
using testing_support::FakeSshRouter;
using testing_support::FakeSshRouterOptions;
using testing_support::RouterSshTestBed;

// The inner quotes belong to the line: they are written to the file and compared on the router
// like the other characters.
const std::string token = "DEVICE_TOKEN=\"dev-Token_42\"";

// The router's address and password, unless `more` gives its own.
json router_args(const FakeSshRouter& router, json more = json::object()) {
  // emplace leaves an existing key alone, so a "password" given in more wins over the router's
  // own.
  more.emplace("host", router.address());
  more.emplace("password", router.password());
  return more;
}

std::string file_of(FakeSshRouter& router, const std::string& path = "/etc/ovik-hub-lite.conf") {
  return router.shell("cat '" + path + "' 2>/dev/null || echo '<none>'");
}

// A router on the product's OS with the agent and its init script.
FakeSshRouterOptions sw_os_router() {
  // Just enough to pass both enrolment checks. There is no configuration file yet; tests that need
  // an earlier one add it to the returned options.
  FakeSshRouterOptions options;
  options.files = {{"/etc/sw-release", "SW_OS_VERSION=1.4.0\n"}};
  options.executables = {{"/usr/bin/ovik-hub-lite", fake_router_program("ovik-hub-lite")},
                         {"/etc/init.d/ovik-hub-lite", fake_router_program("ovik-hub-lite-init")}};
  return options;
}

// Any user of the router can read every process's command line: the device token never stands
// on one, not even the verification's, which gets the line to compare on its standard input.
TEST(EnrollSwOsHubLite, TheDeviceTokenNeverStandsOnACommandLineOfTheRouter) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  auto options = sw_os_router();
  // The verification's wait notes every command line on the router, its own shell's included.
  options.tools["sleep"] = "#!/bin/ash\ncat /proc/[0-9]*/cmdline 2>/dev/null | tr '\\000' ' ' >> /tmp/cmdlines\n";
  FakeSshRouter router(options);
  RouterSshTestBed bed;
  const auto answer = bed.call("enroll_sw_os_hub_lite", router_args(router, {{"config", token}}));
  ASSERT_TRUE(answer) << answer.error();
  const std::string seen = router.router_file("/tmp/cmdlines");
  // Shows that the log did catch the verifying shell's command line; without this, the missing
  // token in the next check would prove nothing.
  EXPECT_NE(seen.find("pgrep -f"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("dev-Token_42"), std::string::npos) << seen;
  // The token did reach the router, so its absence from the command lines is not due to a write
  // that never happened.
  EXPECT_EQ(file_of(router), token + "\n");
}

TEST(EnrollSwOsHubLite, AConfigurationThatFailsItsChecksIsRefusedBeforeAnyConnection) {
  RouterSshTestBed bed;
  struct Case {
    std::string config;
    std::string sentence;
  };
  // One input for each refusal: blank text, a reserved marker on its own line, a control
  // character, and a well-formed line without a token. The zero byte is built with a count because
  // a plain literal would end at it.
  const Case cases[] = {
      {"  \n", "No hub-lite configuration was supplied."},
      {token + "\nOVIK_EOF_7f3a\n", "The configuration contains a reserved marker and cannot be written."},
      {token + "\nA=" + std::string(1, '\0'), "The configuration contains a control character and cannot be written."},
      {"HUB_NAME=x\n", "The configuration carries no device token."},
  };
  for (const auto& c : cases) {
    // Nothing listens there: a connection attempt would answer with the connection's sentence.
    EXPECT_EQ(bed.call("enroll_sw_os_hub_lite",
                       json{{"host", "127.0.0.1"}, {"password", "pw"}, {"config", c.config}, {"port", 1}})
                  .error(),
              c.sentence);
  }
}

// One state of the router, with the answer the enrolment must give and the file it must leave.
struct EnrolCase {
  const char* what;
  FakeSshRouterOptions options;
  bool answered;  // with a text, else refused with a sentence
  std::string answer;
  std::string file;  // the configuration afterwards
};

TEST(EnrollSwOsHubLite, AnswersByWhatTheRouterHasAndWhatItReportsAfterTheWrite) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  // The token line is indented and ends in a carriage return; the file must hold it without
  // either, or the whole-line comparison on the router would fail.
  const std::string config = "HUB_NAME=Sea Otter\n  " + token + "\r\n";
  // MGMT_KEY is not in the supplied configuration: it is carried over from the old file and
  // follows the new lines, while the old token is gone.
  const std::string written = "HUB_NAME=Sea Otter\n" + token + "\nMGMT_KEY=mk-1\n";
  const std::string old_file = "DEVICE_TOKEN=\"old\"\nMGMT_KEY=mk-1\n";

  // The base for the other states. Each copy below changes one thing, so a different answer can be
  // put down to that change.
  auto running = sw_os_router();
  running.files["/etc/ovik-hub-lite.conf"] = old_file;
  auto failing = running;
  failing.executables["/etc/init.d/ovik-hub-lite"] = fake_router_program("failing-init");
  auto stock = running;
  stock.files.erase("/etc/sw-release");
  auto no_agent = running;
  no_agent.executables.erase("/usr/bin/ovik-hub-lite");
  auto unwritable = running;
  unwritable.tools = {{"mv", "#!/bin/ash\necho 'mv: Read-only file system' >&2\nexit 1\n"}};

  // The last three cases are refusals and expect the old file untouched: two stop at the check
  // before the write, and the third has an mv that fails.
  const EnrolCase cases[] = {
      {"the agent comes up", running, true, "Connected — the router now reports on its own.", written},
      {"the agent does not come up", failing, true,
       "Key in place. The router hasn't started reporting yet — it should within a minute.", written},
      {"a stock router, though the agent's program is there", stock, false,
       "This router is not running Saltwhistler OS — install Saltwhistler OS on it first (below).", old_file},
      {"the product's OS without the agent", no_agent, false,
       "This router's Saltwhistler OS has no hub-lite — update Saltwhistler OS and try again.", old_file},
      {"the write fails on the router", unwritable, false,
       "The new key was not written to the router — nothing changed on it.", old_file},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new router for each case, so that a file written in one cannot satisfy the next.
    FakeSshRouter router(c.options);
    RouterSshTestBed bed;
    const auto answer = bed.call("enroll_sw_os_hub_lite", router_args(router, {{"config", config}}));
    if (c.answered) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(*answer, json(c.answer));
      // The file holds the device token, so only its owner may read or write it.
      EXPECT_EQ(router.shell("stat -c %a /etc/ovik-hub-lite.conf"), "600\n");
    } else {
      ASSERT_FALSE(answer) << answer->dump();
      EXPECT_EQ(answer.error(), c.answer);
    }
    // Checked for refusals as well, since those must not have altered the configuration.
    EXPECT_EQ(file_of(router), c.file);
  }
}

TEST(EnrollSwOsHubLite, TheAgentIsRestartedWithTheNewFile) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  auto options = sw_os_router();
  options.files["/etc/ovik-hub-lite.conf"] = "DEVICE_TOKEN=\"old\"\n";
  FakeSshRouter router(options);
  // The agent already runs before the enrolment, so the test covers a real restart and not a first
  // start.
  router.shell("/etc/init.d/ovik-hub-lite start");
  RouterSshTestBed bed;
  const auto answer = bed.call("enroll_sw_os_hub_lite", router_args(router, {{"config", token}, {"port", nullptr}}));
  ASSERT_TRUE(answer) << answer.error();
  // "start" comes from the test's own call and "restart" from the enrolment. A second "start"
  // would mean that the restart had failed and its fallback had run.
  EXPECT_EQ(file_of(router, "/tmp/ovik-hub-lite-init.log"), "start\nrestart\n");
  // Exactly one process: the old agent must not stay beside the new one. The bracket keeps the
  // counting shell from matching its own pattern.
  EXPECT_EQ(router.shell("pgrep -f '/usr/bin/[o]vik-hub-lite' | wc -l"), "1\n");
}

TEST(IsSerialDevicePath, AcceptsTtyAndOneToThirtyTwoLettersOrDigits) {
  // The last path is the upper edge: 8 characters of prefix and 32 letters make 40.
  for (const std::string& path : std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyACM1", "/dev/ttyS1", "/dev/ttyusb0",
                                                          "/dev/tty1", "/dev/tty" + std::string(32, 'A')}) {
    EXPECT_TRUE(is_serial_device_path(path)) << path;
  }
  // Covers both length edges (nothing after the prefix, and 33 letters for 41 in total), then
  // characters with a meaning to the shell or to printf, blanks and a line feed at the ends, a
  // two-byte letter, and paths outside the prefix.
  for (const std::string& path : std::vector<std::string>{
           "", "/dev/tty", "/dev/tty" + std::string(33, 'A'), "/dev/ttyUSB-0", "/dev/tty_USB0", "/dev/ttyUSB.0",
           "/dev/ttyUSB/0", "/dev/ttyUSB0 ", " /dev/ttyUSB0", "/dev/ttyUSB0'", "/dev/ttyUSB0%n", "/dev/ttyUSB0\\n",
           "/dev/ttyUSB0\n", "/dev/ttyUSB\xC3\xA9", "/dev/serial/by-id/usb-GPS", "/dev/gps0", "/tmp/ttyUSB0"}) {
    EXPECT_FALSE(is_serial_device_path(path)) << path;
  }
}

TEST(GpsSourceScript, IsTheSixLinesForEachChoiceInOneFunction) {
  // Both choices share this head and the tail below; they differ only in the printf line between
  // them. The doubled backslashes there put a backslash and an n into the script, which the
  // router's printf turns into a line feed.
  const std::string head =
      "ovik_gps_source() {\n"
      "set -e\n"
      "[ -f /etc/ovik-hub-lite.conf ] || { echo OVIK_NO_CONF; exit 0; }\n"
      "sed -i '/^GPS_SOURCE=/d;/^GPS_DEVICE=/d' /etc/ovik-hub-lite.conf\n";
  const std::string tail =
      "/etc/init.d/ovik-hub-lite restart >/dev/null 2>&1 || true\n"
      "echo OVIK_GPS_SET\n"
      "}\n"
      "ovik_gps_source\n";
  EXPECT_EQ(gps_source_script(std::nullopt), head + "printf 'GPS_SOURCE=auto\\n' >> /etc/ovik-hub-lite.conf\n" + tail);
  EXPECT_EQ(gps_source_script("/dev/ttyUSB1"),
            head + "printf 'GPS_SOURCE=nmea\\nGPS_DEVICE=/dev/ttyUSB1\\n' >> /etc/ovik-hub-lite.conf\n" + tail);
}

TEST(SetHubLiteGpsDevice, ARefusedPathIsAnsweredBeforeAnyConnection) {
  RouterSshTestBed bed;
  // Empty text counts as a supplied path and is refused, unlike null. The second path fails at its
  // semicolon, the third at the prefix.
  for (const std::string path : {"", "/dev/ttyUSB0; reboot", "/dev/serial/by-id/x"}) {
    EXPECT_EQ(bed.call("set_hub_lite_gps_device",
                       json{{"host", "127.0.0.1"}, {"password", "pw"}, {"device", path}, {"port", 1}})
                  .error(),
              path + " is not a serial device path.");
  }
}

TEST(SetHubLiteGpsDevice, LeavesOneSettingAtTheEndAndRestartsTheAgent) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  auto options = sw_os_router();
  // Settings are scattered and GPS_DEVICE appears twice, to show that the removal takes more than
  // the first match. The indented line has to survive, because the pattern is tied to the start of
  // a line.
  options.files["/etc/ovik-hub-lite.conf"] =
      token + "\nGPS_SOURCE=nmea\nGPS_DEVICE=/dev/ttyUSB0\nHUB_NAME=x\n  GPS_SOURCE=indented\nGPS_DEVICE=/dev/ttyS1\n";
  FakeSshRouter router(options);
  RouterSshTestBed bed;
  const json applied = "GPS receiver setting applied — the agent restarts and uses it on its next fix.";
  // The lines that are not settings keep their order, and the new setting goes after them.
  const std::string kept = token + "\nHUB_NAME=x\n  GPS_SOURCE=indented\n";

  EXPECT_EQ(bed.call("set_hub_lite_gps_device", router_args(router)).value(), applied);
  EXPECT_EQ(file_of(router), kept + "GPS_SOURCE=auto\n");
  // The second pass applies the same device again and must leave the same file, not a second pair
  // of lines.
  for (int time = 0; time < 2; ++time) {
    EXPECT_EQ(bed.call("set_hub_lite_gps_device", router_args(router, {{"device", "/dev/ttyACM1"}})).value(), applied);
    EXPECT_EQ(file_of(router), kept + "GPS_SOURCE=nmea\nGPS_DEVICE=/dev/ttyACM1\n");
  }
  // An explicit null behaves like the absent device of the first call and drops the GPS_DEVICE
  // line again.
  EXPECT_EQ(bed.call("set_hub_lite_gps_device", router_args(router, {{"device", nullptr}})).value(), applied);
  EXPECT_EQ(file_of(router), kept + "GPS_SOURCE=auto\n");
  // One restart for each of the four calls: one without a device, two with it and one with null.
  EXPECT_EQ(file_of(router, "/tmp/ovik-hub-lite-init.log"), "restart\nrestart\nrestart\nrestart\n");
}

TEST(SetHubLiteGpsDevice, AnswersByTheMarkersTheRouterPrinted) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  FakeSshRouterOptions options;  // no configuration, no init script
  FakeSshRouter router(options);
  RouterSshTestBed bed;
  EXPECT_EQ(bed.call("set_hub_lite_gps_device", router_args(router)).error(),
            "The reporting agent isn't installed on this router yet — set up cloud reporting first.");
  // The refusal must not create the file, which would make a later call believe that the agent is
  // installed.
  EXPECT_EQ(file_of(router), "<none>\n");

  // Without the agent's init script the setting still counts as applied.
  router.shell("echo 'GPS_SOURCE=auto' > /etc/ovik-hub-lite.conf");
  EXPECT_EQ(bed.call("set_hub_lite_gps_device", router_args(router, {{"device", "/dev/ttyUSB3"}})).value(),
            json("GPS receiver setting applied — the agent restarts and uses it on its next fix."));
  EXPECT_EQ(file_of(router), "GPS_SOURCE=nmea\nGPS_DEVICE=/dev/ttyUSB3\n");

  // A removal that fails stops the script before its marker.
  router.shell(
      "rm /usr/local/sbin/sed && printf '#!/bin/ash\\nexit 1\\n' > /usr/local/sbin/sed && "
      "chmod +x /usr/local/sbin/sed");
  // With set -e the failing sed ends the script, so neither marker is printed and the last answer
  // of the command applies.
  EXPECT_EQ(bed.call("set_hub_lite_gps_device", router_args(router)).error(),
            "The router did not confirm the GPS setting.");
}

TEST(SerialPortsScript, IsOneLineOf175Bytes) {
  // The constant is joined from two raw literals; this copy, written with ordinary escapes,
  // catches a lost blank where they meet.
  EXPECT_EQ(SERIAL_PORTS_SCRIPT,
            "for d in /dev/ttyACM* /dev/ttyUSB*; do [ -c \"$d\" ] && echo \"$d\"; done 2>/dev/null; echo "
            "\"OVIK_AT_PORT=$(sed -n 's/^AT_PORT=//p' /etc/ovik-hub-lite.conf 2>/dev/null | tail -1)\"");
  EXPECT_EQ(SERIAL_PORTS_SCRIPT.size(), 175u);
}

TEST(ListRouterSerialPorts, ListsTheCharacterDevicesByFamilyThenTheLastAtPort) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  FakeSshRouterOptions options;
  // Given out of order, since the shell's sorted expansion has to produce the order in the answer.
  // The regular file ttyUSB9 and the dangling link ttyACM7 match the patterns but fail the
  // character device test; ttyS0 matches no pattern.
  options.devices = {{"ttyUSB3", "char"}, {"ttyUSB0", "char"}, {"ttyUSB1", "char"},         {"ttyUSB2", "char"},
                     {"ttyACM0", "char"}, {"ttyUSB9", "file"}, {"ttyACM7", "link:nowhere"}, {"ttyS0", "char"}};
  // Only lines that begin with AT_PORT= in capitals count, which leaves the first and the last.
  // The last one wins, and its quotes are passed on as they stand.
  options.files = {{"/etc/ovik-hub-lite.conf",
                    "AT_PORT=/dev/ttyUSB1\n AT_PORT=/dev/indented\nat_port=/dev/lower\nAT_PORT=\"/dev/ttyUSB2\"\n"}};
  FakeSshRouter router(options);
  RouterSshTestBed bed;
  EXPECT_EQ(
      bed.call("list_router_serial_ports", router_args(router)).value(),
      json("/dev/ttyACM0\n/dev/ttyUSB0\n/dev/ttyUSB1\n/dev/ttyUSB2\n/dev/ttyUSB3\nOVIK_AT_PORT=\"/dev/ttyUSB2\"\n"));

  // Without the file sed prints nothing and its complaint is discarded, so the line still appears
  // with an empty value.
  router.shell("rm /etc/ovik-hub-lite.conf");
  EXPECT_EQ(bed.call("list_router_serial_ports", router_args(router, {{"port", 22}})).value(),
            json("/dev/ttyACM0\n/dev/ttyUSB0\n/dev/ttyUSB1\n/dev/ttyUSB2\n/dev/ttyUSB3\nOVIK_AT_PORT=\n"));
}

TEST(ListRouterSerialPorts, ARouterWithoutDevicesAnswersTheAtPortLineAlone) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  FakeSshRouter router({});
  RouterSshTestBed bed;
  // Patterns that match nothing stay as literal text, which is no character device, so the loop
  // prints nothing.
  EXPECT_EQ(bed.call("list_router_serial_ports", router_args(router)).value(), json("OVIK_AT_PORT=\n"));
  // The connection's own sentence reaches the caller unchanged.
  EXPECT_EQ(bed.call("list_router_serial_ports", router_args(router, {{"password", "wrong"}})).error(),
            "The router refused the admin password over SSH — check the password, and that SSH access is enabled on "
            "the LAN.");
}

TEST(SetupUsbGps, RunsTheRoutersToolAndAnswersWhatItPrinted) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  FakeSshRouter router({});
  RouterSshTestBed bed;
  // The empty brackets show that the tool got no argument, and the warning line shows that its
  // error output is part of the answer.
  const std::string normal =
      "ovik-setup-usb-gps: args=[]\novik-setup-usb-gps: warning on stderr\nUSB_GPS_DRIVERS=installed\n";
  // Absent, null and false must behave alike; only true adds the option.
  EXPECT_EQ(bed.call("setup_usb_gps", router_args(router)).value(), json(normal));
  EXPECT_EQ(bed.call("setup_usb_gps", router_args(router, {{"force", nullptr}})).value(), json(normal));
  EXPECT_EQ(bed.call("setup_usb_gps", router_args(router, {{"force", false}})).value(), json(normal));
  EXPECT_EQ(bed.call("setup_usb_gps", router_args(router, {{"force", true}})).value(),
            json("ovik-setup-usb-gps: args=[--force-install]\novik-setup-usb-gps: warning on stderr\n"
                 "USB_GPS_DRIVERS=installed\n"));
}

TEST(SetupUsbGps, ARouterWithoutTheToolSaysSoAsItsAnswer) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  FakeSshRouterOptions options;
  // Takes the tool away so that the shell line falls into its else branch.
  options.without_tools = {"ovik-setup-usb-gps"};
  FakeSshRouter router(options);
  RouterSshTestBed bed;
  // A value and not an error, even with force, since the command itself ran; the line feed comes
  // from echo.
  EXPECT_EQ(bed.call("setup_usb_gps", router_args(router, {{"force", true}})).value(),
            json("ovik-setup-usb-gps: not found on this router\n"));
}

}  // namespace
}  // namespace hub_lite_router_test
}  // namespace app::router_ssh
