// The test driver as the LAN and router tests use it: one line per answer and event, its exit codes.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "testing/process.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ProcessOptions;

struct Run {
  int exit_code;
  std::string out;
};

Run app_cmd(std::vector<std::string> args) {
  ChildProcess cmd(OVIK_APP_CMD, ProcessOptions{std::move(args), {{"PATH", "/nonexistent"}}});
  const auto out = cmd.stdout_when_done(120s);
  return {cmd.wait_exit(120s).value_or(-1), out};
}

TEST(AppCmd, PrintsTheAnswerOrTheSentenceOnOneLineAndExitsZero) {
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"macos_current_position"}, R"({"err":"Native location is only implemented on macOS."})"},
      {{"macos_current_position", R"({"extra": [1, 2]})"},
       R"({"err":"Native location is only implemented on macOS."})"},
      {{"sw_os_probe", "{}"}, R"({"err":"The router command sw_os_probe is not built in this version of the app."})"},
  };
  for (const auto& c : cases) {
    const auto run = app_cmd(c.args);
    EXPECT_EQ(run.exit_code, 0) << c.args[0];
    EXPECT_EQ(run.out, c.line + "\n") << c.args[0];
  }
}

TEST(AppCmd, AnUnknownNameExitsTwoWithTheShellsSentence) {
  const auto run = app_cmd({"Macos_current_position"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "{\"err\":\"Command Macos_current_position not found\"}\n");
}

TEST(AppCmd, ReadsOneCommandALineFromStandardInput) {
  // The lines through a pipe, as a test that drives a listener writes them.
  ChildProcess cmd("/bin/sh", ProcessOptions{{"-c", R"(printf '%s\n' "$@" | "$0" --stdin)", OVIK_APP_CMD,
                                              "macos_current_position {}", "Nope {}", "macos_current_position [",
                                              "macos_current_position"},
                                             {{"PATH", "/nonexistent"}}});
  EXPECT_EQ(cmd.stdout_when_done(120s),
            "{\"err\":\"Native location is only implemented on macOS.\"}\n"
            "{\"err\":\"Command Nope not found\"}\n"
            "{\"err\":\"app-cmd: the arguments of macos_current_position are not JSON\"}\n"
            "{\"err\":\"Native location is only implemented on macOS.\"}\n");
  EXPECT_EQ(cmd.wait_exit(120s), 2) << "a name it did not know";
}

TEST(AppCmd, ArgumentsThatAreNotJsonAreAUsageError) {
  const auto run = app_cmd({"macos_current_position", "{not json"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
}

}  // namespace
