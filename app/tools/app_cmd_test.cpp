// The test driver as the LAN and router tests use it: one line per answer and event, its exit codes.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "testing/build_paths.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ProcessOptions;

// What one finished run leaves behind; exit_code is -1 when no exit status was obtained, a value
// no real exit can give because statuses run from 0 to 255.
struct Run {
  int exit_code;
  std::string out;
};

// Runs the driver once with `args` as its command line. PATH names a directory that does not
// exist, so a program looked up by its bare name is not found.
Run app_cmd(std::vector<std::string> args) {
  ChildProcess cmd(testing_support::app_cmd_program(), ProcessOptions{std::move(args), {{"PATH", "/nonexistent"}}});
  const auto out = cmd.stdout_when_done(120s);
  return {cmd.wait_exit(120s).value_or(-1), out};
}

// Exit code 0 means the name was known, not that the command succeeded: a command answering with
// an error still makes run_one return true, so every case here prints "err" and exits 0.
TEST(AppCmd, PrintsTheAnswerOrTheSentenceOnOneLineAndExitsZero) {
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"macos_current_position"}, R"({"err":"Native location is only implemented on macOS."})"},
      {{"macos_current_position", R"({"extra": [1, 2]})"},
       R"({"err":"Native location is only implemented on macOS."})"},
      // The router tools answer through the dispatcher too, reading their own arguments.
      {{"sw_os_probe", R"({"host":"10.77.0.9"})"},
       R"({"err":"invalid args `password` for command `sw_os_probe`: command sw_os_probe missing required key password"})"},
  };
  for (const auto& c : cases) {
    const auto run = app_cmd(c.args);
    EXPECT_EQ(run.exit_code, 0) << c.args[0];
    EXPECT_EQ(run.out, c.line + "\n") << c.args[0];
  }
}

// Only the capital M differs from a real command, so names must match by case.
TEST(AppCmd, AnUnknownNameExitsTwoWithTheShellsSentence) {
  const auto run = app_cmd({"Macos_current_position"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "{\"err\":\"Command Macos_current_position not found\"}\n");
}

// The shell takes the first word after the script as $0, the driver's path, and the rest as "$@";
// printf repeats its format for each of them, giving four input lines.
TEST(AppCmd, ReadsOneCommandALineFromStandardInput) {
  // The lines through a pipe, as a test that drives a listener writes them.
  ChildProcess cmd("/bin/sh", ProcessOptions{{"-c", R"(printf '%s\n' "$@" | "$0" --stdin)",
                                              testing_support::app_cmd_program(), "macos_current_position {}",
                                              "Nope {}", "macos_current_position [", "macos_current_position"},
                                             {{"PATH", "/nonexistent"}}});
  // The third line's arguments do not parse, so it is reported and reading goes on; the fourth has
  // no space after the name, so its arguments default to {}.
  EXPECT_EQ(cmd.stdout_when_done(120s),
            "{\"err\":\"Native location is only implemented on macOS.\"}\n"
            "{\"err\":\"Command Nope not found\"}\n"
            "{\"err\":\"app-cmd: the arguments of macos_current_position are not JSON\"}\n"
            "{\"err\":\"Native location is only implemented on macOS.\"}\n");
  // The pipeline's status is that of its last command, the driver. Nope alone causes the 2: known
  // names after it do not reset the result, and bad JSON does not affect it.
  EXPECT_EQ(cmd.wait_exit(120s), 2) << "a name it did not know";
}

// The usage text goes to standard error and the command is never dispatched, so standard output
// stays empty.
TEST(AppCmd, ArgumentsThatAreNotJsonAreAUsageError) {
  const auto run = app_cmd({"macos_current_position", "{not json"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
}

TEST(AppCmd, PrintsARecordWithItsMembersInOrder) {
  ChildProcess cmd(
      testing_support::app_cmd_program(),
      ProcessOptions{{"hub_service_status"},
                     {{"PATH", "/nonexistent"}, {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus"}}});
  const auto out = cmd.stdout_when_done(120s);
  // The comparison stops at the opening quote of `detail`, leaving its text free to vary between
  // machines.
  EXPECT_TRUE(out.starts_with(R"({"ok":{"supported":true,"installed":false,"running":false,"auto_start":false,)"
                              R"("auto_start_note":"","auto_start_off_blocked":"","start_blocked":"","detail":")"))
      << out;
  EXPECT_EQ(cmd.wait_exit(120s), 0);
}

// The text is valid JSON, but --bytes passes it on unparsed, so looking up `enabled` is refused.
TEST(AppCmd, SendsRawBytesWhenAsked) {
  const auto run = app_cmd({"--bytes", "hub_service_set_auto_start", R"({"enabled":true})"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out,
            R"({"err":"invalid args `enabled` for command `hub_service_set_auto_start`: command )"
            R"(hub_service_set_auto_start expected a value for key enabled but the IPC call used a bytes payload"})"
            "\n");
}

// A feed on loopback that sends one sentence to each connection, again and again, once `ready`
// says so.
class SentenceFeed {
 public:
  // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname reads back.
  // Listening starts before the thread does, so a client may connect as soon as the constructor
  // returns.
  explicit SentenceFeed(std::function<bool()> ready) : ready_(std::move(ready)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    socklen_t size = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      while (!done_ && !ready_()) std::this_thread::sleep_for(10ms);
      const std::string sentence = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
      // MSG_NOSIGNAL makes a send to a closed connection return an error, which ends the loop,
      // instead of raising SIGPIPE and killing the test process.
      while (!done_ && ::send(client, sentence.data(), sentence.size(), MSG_NOSIGNAL) > 0) {
        std::this_thread::sleep_for(20ms);
      }
      ::close(client);
    });
  }
  // The order matters: the flag ends the waiting and sending loops, shutdown wakes a thread still
  // blocked in accept, and the descriptor is closed only after the join, when the thread can no
  // longer use it.
  ~SentenceFeed() {
    done_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }

 private:
  // Called repeatedly on the feed's own thread, so whatever it captures must outlive that thread.
  std::function<bool()> ready_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  // Atomic because the destructor sets it while the feed's thread reads it.
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

TEST(AppCmd, PrintsTheEventsACommandEmitsBetweenItsAnswers) {
  // Declared before the feed, so it is destroyed after the feed's thread, which polls a file in
  // it, has been joined.
  testing_support::TempDir dir;
  // The listener's thread may connect before the answer to its start is printed; the feed holds
  // its sentences until then, so that the order of the lines is the command's, not the threads'.
  SentenceFeed feed([out = dir / "out"] {
    // The newline in the prefix makes sure the whole answer line has been written, not just its
    // start.
    return std::filesystem::exists(out) && testing_support::read_file(out).starts_with("{\"ok\":null}\n");
  });
  // The driver splits the line at its first space, so the JSON after the name may hold anything;
  // the port is spliced in as a bare number.
  const std::string start = R"(start_nmea_listener {"id":"gps","host":"127.0.0.1","port":)" +
                            std::to_string(feed.port()) + R"(,"protocol":"tcp"})";
  // The second command is written once the first event is out, as a test of a listener does.
  ChildProcess cmd("/bin/sh", ProcessOptions{{"-c",
                                              R"({ printf '%s\n' "$1"; while ! grep -q '"event"' "$3"; do )"
                                              R"(/bin/sleep 0.05; done; printf '%s\n' "$2"; } | "$0" --stdin > "$3")",
                                              testing_support::app_cmd_program(), start,
                                              R"(stop_nmea_listener {"id":"gps"})", (dir / "out").string()},
                                             {{"PATH", "/usr/bin:/bin"}}});
  ASSERT_EQ(cmd.wait_exit(120s), 0);
  const auto out = testing_support::read_file(dir / "out");
  EXPECT_TRUE(out.starts_with("{\"ok\":null}\n")) << out;
  EXPECT_NE(out.find(R"({"event":"nmea-data","payload":{"id":"gps","text":"$GPGGA,123519,)"), std::string::npos) << out;
  // Both answers, each on a line of its own; every other line an event.
  std::size_t answers = 0, events = 0, lines = 0;
  // Only text ended by a newline counts as a line; each comparison adds 0 or 1 to its counter.
  for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    const auto line = out.substr(start, end - start);
    ++lines;
    answers += line == R"({"ok":null})";
    events += line.starts_with(R"({"event":"nmea-data","payload":{"id":"gps","text":")");
  }
  EXPECT_EQ(answers, 2u) << out;
  // How many sentences arrive before the stop depends on timing, so only a minimum is fixed.
  EXPECT_GE(events, 1u) << out;
  // An error line, or two lines run together, would match neither pattern and leave the sum short.
  EXPECT_EQ(answers + events, lines) << out;
}

}  // namespace
