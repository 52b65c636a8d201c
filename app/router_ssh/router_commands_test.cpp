/*
 * Checks the router commands from their names down to the text a caller sees. Most tests call a
 * command by name through RouterSshTestBed and compare the whole error sentence, while
 * Port22Listener shows whether a connection was tried. One test calls read_args directly, and the
 * last two run the driver program as a child process and check its output and exit code. The
 * sentences are compared in full, so a change of wording in the argument reader shows up here.
 */
#include "app/router_ssh/router_commands.hpp"

#include <atomic>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include "app/router_ssh/router_command_frame.hpp"
#include "testing/build_paths.hpp"
#include "testing/fake_ssh_router.hpp"
#include "testing/process.hpp"
#include "testing/router_ssh_test_bed.hpp"

namespace app::router_ssh {
namespace {

namespace asio = boost::asio;
using json = nlohmann::json;
using testing_support::RouterSshTestBed;

// Written out apart from the table in the code under test, so that a command dropped or renamed
// there makes these tests fail.
const char* const router_command_names[] = {
    "sw_os_probe",   "sw_os_flash",    "enroll_sw_os_hub_lite", "set_hub_lite_gps_device", "list_router_serial_ports",
    "setup_usb_gps", "apply_lockdown", "read_lockdown",         "trust_router_host_key"};

TEST(RouterCommands, AreKnownByTheirExactNames) {
  for (const char* name : router_command_names) EXPECT_TRUE(is_router_command(name)) << name;
  // Near misses: a capital letter, a trailing space, a bare prefix, a name outside the table and
  // the empty string. Each must fail, since a name matches only as a whole.
  for (const char* name : {"Sw_os_probe", "sw_os_probe ", "sw_os", "hub_service_status", ""}) {
    EXPECT_FALSE(is_router_command(name)) << name;
  }
}

TEST(RouterCommands, AreAllBuiltAndReadTheirOwnArguments) {
  RouterSshTestBed bed;
  for (const char* name : router_command_names) {
    // With no arguments at all, each command must complain about host, its first argument. That
    // sentence comes from the body's own reading, so it also proves that the table holds a body;
    // otherwise the answer would say the command is not built.
    EXPECT_EQ(bed.call(name, json::object()).error(),
              fmt::format("invalid args `host` for command `{0}`: command {0} missing required key host", name));
  }
}

// Counts the connections offered to 127.0.0.1:22 in the test's own network namespace.
class Port22Listener {
 public:
  Port22Listener() : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 22)) {
    // The first accept is queued before the thread starts, because run() returns at once when the
    // context has no work.
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  // An accept is always left pending, so run() would not end by itself; stop() makes it return.
  // The join has to come before the members are destroyed, as the thread uses them.
  ~Port22Listener() {
    io_.stop();
    thread_.join();
  }
  int accepted() const { return accepted_; }

 private:
  // Queues itself again after each connection, so any number is counted; an error ends the chain.
  void accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, asio::ip::tcp::socket socket) {
      if (ec) return;
      ++accepted_;
      // Keeping the socket open leaves the client connected to a peer that says nothing. If it
      // were dropped here, the client would see a closed connection and not run into its time
      // limit.
      held_.push_back(std::move(socket));
      accept();
    });
  }
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::vector<asio::ip::tcp::socket> held_;
  // Written on the listener's thread and read on the test's, hence atomic.
  std::atomic<int> accepted_ = 0;
  std::thread thread_;
};

TEST(RouterCommandFrame, AnArgumentThatCannotBeReadEndsTheCallBeforeAnyConnection) {
  Port22Listener listener;
  RouterSshTestBed bed;
  struct Case {
    CallPayload args;
    std::string sentence;
  };
  const std::string prefix = "invalid args `";
  // The cases follow the reading order host, password, port. In the second, port is bad too, but
  // host is missing and is read first, so only host is reported. The port cases separate a wrong
  // kind (the text "22", the fraction 22.5) from an integer outside 0..65535 (70000, -1). The last
  // sends raw bytes, which have no named arguments to read.
  const Case cases[] = {
      {json::object(), "invalid args `host` for command `sw_os_probe`: command sw_os_probe missing required key host"},
      {json{{"password", "pw"}, {"port", "bad"}},
       "invalid args `host` for command `sw_os_probe`: command sw_os_probe missing required key host"},
      {json{{"host", "127.0.0.1"}},
       "invalid args `password` for command `sw_os_probe`: command sw_os_probe missing required key password"},
      {json{{"host", 127}, {"password", "pw"}},
       "invalid args `host` for command `sw_os_probe`: invalid type: integer `127`, expected a string"},
      {json{{"host", "127.0.0.1"}, {"password", nullptr}},
       "invalid args `password` for command `sw_os_probe`: invalid type: null, expected a string"},
      {json{{"host", "127.0.0.1"}, {"password", "pw"}, {"port", "22"}},
       "invalid args `port` for command `sw_os_probe`: invalid type: string \"22\", expected u16"},
      {json{{"host", "127.0.0.1"}, {"password", "pw"}, {"port", 70000}},
       "invalid args `port` for command `sw_os_probe`: invalid value: integer `70000`, expected u16"},
      {json{{"host", "127.0.0.1"}, {"password", "pw"}, {"port", -1}},
       "invalid args `port` for command `sw_os_probe`: invalid value: integer `-1`, expected u16"},
      {json{{"host", "127.0.0.1"}, {"password", "pw"}, {"port", 22.5}},
       "invalid args `port` for command `sw_os_probe`: invalid type: floating point `22.5`, expected u16"},
      {std::vector<std::uint8_t>{1, 2, 3},
       "invalid args `host` for command `sw_os_probe`: command sw_os_probe expected a value for key host but the IPC "
       "call used a bytes payload"},
  };
  for (const auto& c : cases) {
    const auto answer = bed.call("sw_os_probe", c.args);
    ASSERT_FALSE(answer) << answer->dump();
    EXPECT_EQ(answer.error(), c.sentence);
  }
  // Each case names the address the listener is bound to or fails before one is known, so a
  // command that connected before reading all its arguments could raise this count.
  EXPECT_EQ(listener.accepted(), 0);
}

TEST(RouterCommandFrame, EachCommandReadsItsOwnArgumentsInItsOrderBeforeAnyConnection) {
  Port22Listener listener;
  RouterSshTestBed bed;
  struct Case {
    const char* command;
    json args;
    std::string sentence;
  };
  const json base = {{"host", "127.0.0.1"}, {"password", "pw"}};
  // Adds to a copy of the valid host and password, so that each case fails on the argument it is
  // about. A key given in both takes the new value.
  const auto with = [&](json more) {
    json args = base;
    args.update(more);
    return args;
  };
  // Where two arguments are at fault, the expected sentence shows which is read first:
  // enroll_sw_os_hub_lite reports the missing config and not the bad port "x". The apply_lockdown
  // cases walk through its order, catchAll, then allowMacs, then port, supplying one more valid
  // argument each time. The port 65536 is one past the largest 16-bit value.
  const Case cases[] = {
      {"enroll_sw_os_hub_lite", with({{"port", "x"}}),
       "invalid args `config` for command `enroll_sw_os_hub_lite`: command enroll_sw_os_hub_lite missing required key "
       "config"},
      {"enroll_sw_os_hub_lite", with({{"config", 7}}),
       "invalid args `config` for command `enroll_sw_os_hub_lite`: invalid type: integer `7`, expected a string"},
      {"apply_lockdown", with({{"allowMacs", {"aa"}}}),
       "invalid args `catchAll` for command `apply_lockdown`: command apply_lockdown missing required key catchAll"},
      {"apply_lockdown", with({{"catchAll", "yes"}}),
       "invalid args `catchAll` for command `apply_lockdown`: invalid type: string \"yes\", expected a boolean"},
      {"apply_lockdown", with({{"catchAll", false}}),
       "invalid args `allowMacs` for command `apply_lockdown`: command apply_lockdown missing required key allowMacs"},
      {"apply_lockdown", with({{"catchAll", false}, {"allowMacs", json::array()}, {"port", 65536}}),
       "invalid args `port` for command `apply_lockdown`: invalid value: integer `65536`, expected u16"},
      {"read_lockdown", json{{"host", "127.0.0.1"}},
       "invalid args `password` for command `read_lockdown`: command read_lockdown missing required key password"},
      {"set_hub_lite_gps_device", with({{"device", 5}}),
       "invalid args `device` for command `set_hub_lite_gps_device`: invalid type: integer `5`, expected a string"},
      {"list_router_serial_ports", with({{"port", true}}),
       "invalid args `port` for command `list_router_serial_ports`: invalid type: boolean `true`, expected u16"},
      {"setup_usb_gps", with({{"force", "true"}}),
       "invalid args `force` for command `setup_usb_gps`: invalid type: string \"true\", expected a boolean"},
  };
  for (const auto& c : cases) {
    const auto answer = bed.call(c.command, c.args);
    ASSERT_FALSE(answer) << c.command << ": " << answer->dump();
    EXPECT_EQ(answer.error(), c.sentence);
  }
  EXPECT_EQ(listener.accepted(), 0);
}

TEST(RouterCommandFrame, NoPortOrANullOneConnectsTo22AndPortZeroIsPassedOn) {
  Port22Listener listener;
  RouterSshTestBed bed;
  RouterSshLimits limits;
  // The listener accepts but never speaks SSH, so each attempt on port 22 lasts until this limit;
  // a short one keeps the test quick.
  limits.connect_time_limit = std::chrono::milliseconds(300);
  const std::string timed_out = "Timed out connecting to 127.0.0.1 — is SSH enabled on the router?";
  EXPECT_EQ(bed.call("sw_os_probe", json{{"host", "127.0.0.1"}, {"password", ""}}, limits).error(), timed_out);
  EXPECT_EQ(bed.call("sw_os_probe", json{{"host", "127.0.0.1"}, {"password", ""}, {"port", nullptr}}, limits).error(),
            timed_out);
  // One connection for the port left out and one for the null port: both reached 22.
  EXPECT_EQ(listener.accepted(), 2);
  // Port 0 must not be taken for "none given". Had it been replaced by 22, the listener would have
  // accepted and the answer would be the time-out sentence, not a refusal.
  EXPECT_EQ(bed.call("sw_os_probe", json{{"host", "127.0.0.1"}, {"password", ""}, {"port", 0}}, limits).error(),
            "Could not open an SSH connection to 127.0.0.1: Connection refused");
  // The host must be a bare address; a port attached to it is refused and not split off.
  EXPECT_EQ(bed.call("sw_os_probe", json{{"host", "192.168.8.1:22"}, {"password", ""}}, limits).error(),
            "192.168.8.1:22 is not an IP address — enter the router's LAN address");
}

TEST(ReadArgs, ReadsInOrderAndStopsAtTheFirstFailure) {
  // Holds a key that no reader asks for, which must do no harm, and leaves out port and device,
  // which must come back as empty optionals and not as failures.
  CallPayload good = json{{"host", "10.0.0.1"}, {"force", true}, {"macs", {"aa", "bb"}}, {"size", 5}, {"extra", 1}};
  auto read = read_args(CallArgs("setup_usb_gps", good), text_arg("host"), optional_boolean_arg("force"),
                        text_list_arg("macs"), u64_arg("size"), port_arg(), optional_text_arg("device"));
  ASSERT_TRUE(read) << read.error();
  const auto& [host, force, macs, size, port, device] = *read;
  EXPECT_EQ(host, "10.0.0.1");
  EXPECT_EQ(force, true);
  EXPECT_EQ(macs, (std::vector<std::string>{"aa", "bb"}));
  EXPECT_EQ(size, 5u);
  EXPECT_FALSE(port);
  EXPECT_FALSE(device);

  // Both values are wrong. The sentence must name size because its reader is passed first; the
  // order of keys in the JSON plays no part.
  CallPayload bad = json{{"dryRun", "yes"}, {"size", -1}};
  auto failed = read_args(CallArgs("sw_os_flash", bad), u64_arg("size"), boolean_arg("dryRun"));
  EXPECT_EQ(failed.error(), "invalid args `size` for command `sw_os_flash`: invalid value: integer `-1`, expected u64");
}

// The test driver, as a developer runs it, in a mount namespace of its own where root's and the
// system's SSH client files say everything wrong: none of them is read, and nothing is logged.
TEST(RouterCmd, ProbesARouterIgnoringTheUsersSshFiles) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  testing_support::FakeSshRouterOptions options;
  // The router gets an ECDSA key besides its usual one, so that a client obeying the planted files
  // would have a key of that type to settle on.
  options.extra_host_key_types = {"ecdsa"};
  options.files = {{"/tmp/sysinfo/board_name", "glinet,gl-mt3000\n"}};
  testing_support::FakeSshRouter router(options);
  testing_support::TempDir dir;
  const std::string hostile = "Host *\n  HostKeyAlgorithms ecdsa-sha2-nistp256\n  Ciphers aes128-cbc\n  Port 2222\n";
  testing_support::write_file(dir / "config", hostile);
  // Lists the router's ECDSA key for the very address the driver connects to, which would steer a
  // client that reads this file towards that key type.
  testing_support::write_file(dir / "known_hosts", "127.0.0.2 " + router.host_public_key("ecdsa") + "\n");
  // Covers /root and /etc/ssh with empty in-memory file systems and puts the planted files there;
  // in a private mount namespace the machine's own files stay untouched. $1 is the temporary
  // folder. After the shift, exec replaces the shell with the driver, so the exit code and output
  // checked below are the driver's own.
  const std::string script =
      "set -e; mount -t tmpfs home /root; mkdir -m 700 /root/.ssh; cp \"$1/config\" /root/.ssh/config; "
      "cp \"$1/known_hosts\" /root/.ssh/known_hosts; mount -t tmpfs etc-ssh /etc/ssh; "
      "cp \"$1/config\" /etc/ssh/ssh_config; shift; exec \"$@\"";
  const std::string args = json{{"host", "127.0.0.2"}, {"password", router.password()}}.dump();
  testing_support::ChildProcess driver(
      "/usr/bin/unshare", {{"--mount", "--propagation", "private", "--", "/bin/sh", "-c", script, "sh",
                            dir.path().string(), testing_support::router_cmd_program(), "sw_os_probe", args},
                           {{"XDG_DATA_HOME", (dir / "data").string()}}});
  const std::string out = driver.stdout_when_done(std::chrono::seconds(60));
  EXPECT_EQ(driver.wait_exit(std::chrono::seconds(60)), 0) << driver.stderr_text();
  const auto line = json::parse(out);
  ASSERT_TRUE(line.contains("ok")) << out;
  EXPECT_TRUE(line["ok"].get<std::string>().starts_with("SW_BOARD=glinet,gl-mt3000\n")) << out;
  EXPECT_EQ(out.back(), '\n');
  // The first newline is also the last character, so the output is exactly one line; the newlines
  // inside the answer must appear escaped in the JSON.
  EXPECT_EQ(out.find('\n'), out.size() - 1);
  EXPECT_EQ(driver.stderr_text(), "");
  const auto keys =
      json::parse(testing_support::read_file(dir / "data" / "com.vr2mill.saltwhistler" / "router_host_keys.json"));
  // The recorded type shows that the planted ECDSA preference had no effect, and the entry name
  // shows port 22, not the 2222 of the planted configuration.
  EXPECT_EQ(keys["127.0.0.2:22"]["algorithm"], "ssh-ed25519");
}

TEST(RouterCmd, PrintsAnErrorOnOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
    int code;
  };
  // Both failures leave the driver with exit code 1 and a JSON line on standard output: one from a
  // command's own argument reading, one for a name that no command has.
  const Case cases[] = {
      {{"sw_os_probe", "{}"},
       R"({"err":"invalid args `host` for command `sw_os_probe`: command sw_os_probe missing required key host"})",
       1},
      {{"no_such_command", "{}"}, R"({"err":"Command no_such_command not found"})", 1},
  };
  for (const auto& c : cases) {
    testing_support::ChildProcess driver(testing_support::router_cmd_program(), {c.args, {}});
    EXPECT_EQ(driver.stdout_when_done(std::chrono::seconds(30)), c.line + "\n");
    EXPECT_EQ(driver.wait_exit(std::chrono::seconds(30)), c.code);
  }
}

}  // namespace
}  // namespace app::router_ssh
