/*
 * Checks the process add-on by letting it really exit and really restart. Exits run in the child
 * processes of EXPECT_EXIT, since they would otherwise end the test program. A restart is
 * recognised by an environment variable that outlives execv, and the last test follows a separate
 * program through an update of its own file.
 */
#include "app/addons/process_addon.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/addons/app_addons.hpp"
#include "testing/asset_fixture.hpp"
#include "testing/build_paths.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace app {
namespace {

// Set before the restart and inherited by the new run, which tells it from an ordinary start of
// the tests.
constexpr const char* restarted_marker = "OVIK_PROCESS_TEST_RESTARTED";

// The re-executed test program lands here again: it proves the restart by its exit code.
class RestartedRun : public ::testing::Environment {
 public:
  void SetUp() override {
    // Ends the new run before any test starts. 42 differs from the 1 that the restart test exits
    // with when execv fails.
    if (std::getenv(restarted_marker)) std::_Exit(42);
  }
};
// Registered during static initialisation, before main runs; the framework takes ownership of the
// object.
const auto* restarted_run = ::testing::AddGlobalTestEnvironment(new RestartedRun);

class Process : public ::testing::Test {
 protected:
  // Members are built in this order, and the context and host below use the ones before them.
  testing_support::AssetFixture assets{{{"/index.html", "x"}}};
  AppContext context = build_app_context(assets.provider());
  AppRuntime runtime{1, 1};
  AddonHost host{context, runtime, nullptr, nullptr};
  std::unique_ptr<Addon> addon = make_process_addon();

  // The callback writes to a local by reference, so this suits commands that answer before handle
  // returns.
  std::optional<Answer> call(std::string command, nlohmann::json args) {
    std::optional<Answer> answer;
    NativeCall c{"plugin:process|" + command, std::move(args), nullptr, [&](Answer a) { answer = std::move(a); }};
    EXPECT_TRUE(addon->handle(command, c));
    return answer;
  }
};

TEST_F(Process, ExitEndsTheAppWithTheGivenCode) {
  ASSERT_TRUE(addon->initialize(host));
  EXPECT_EXIT(call("exit", {{"code", 7}}), ::testing::ExitedWithCode(7), "");
  EXPECT_EXIT(call("exit", nlohmann::json::object()), ::testing::ExitedWithCode(0), "");
  auto refused = call("exit", {{"code", "seven"}});
  // Two checks: an answer came at all, and it is an error.
  ASSERT_TRUE(refused && !*refused);
  EXPECT_EQ(refused->error(),
            "invalid args `code` for command `plugin:process|exit`: invalid type: string, expected i32");
  NativeCall other{"plugin:process|kill", nlohmann::json::object(), nullptr, [](Answer) {}};
  EXPECT_FALSE(addon->handle("kill", other));
}

TEST_F(Process, RestartRunsTheOwnProgramAfresh) {
  EXPECT_EXIT(
      {
        ::setenv(restarted_marker, "1", 1);
        call("restart", nlohmann::json::object());
        std::_Exit(1);  // the restart did not happen
      },
      ::testing::ExitedWithCode(42), "");
}

TEST(RestartAfterUpdate, RunsTheNewProgramInstalledAtThePathTheAppStartedFrom) {
  // A stand-in for the app, started from a folder of its own, installs its next build over its
  // program file and restarts; the restarted run says which build it is.
  testing_support::TempDir dir;
  const auto program = dir / "app";
  // Works on a copy, so the update overwrites nothing in the build folder.
  std::filesystem::copy_file(testing_support::app_stand_in_build(1), program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  testing_support::ChildProcess run(program.string(), {{"--update-from", testing_support::app_stand_in_build(2)}, {}});
  // Both lines arrive on one pipe because the restart keeps the process and its standard output.
  EXPECT_EQ(run.stdout_when_done(std::chrono::seconds(60)), "build 1\nbuild 2\n") << run.stderr_text();
  EXPECT_EQ(run.wait_exit(std::chrono::seconds(60)), 0) << run.stderr_text();
  EXPECT_TRUE(testing_support::read_file(program) ==
              testing_support::read_file(testing_support::app_stand_in_build(2)));
  // A single name left in the folder shows that the staging file was renamed, not left behind.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"app"});
}

}  // namespace
}  // namespace app
