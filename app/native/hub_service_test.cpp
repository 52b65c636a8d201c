#include "app/native/hub_service.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/native/built_in_settings.hpp"
#include "common/systemd_manager.hpp"
#include "testing/systemd_stand_in.hpp"
#include "testing/temp_dir.hpp"

namespace app::native {

using common::hub_unit;
using common::SystemdManager;

namespace hub_service_test {
namespace {

// Counts the waits instead of sleeping them.
struct CountedPause {
  // Runs on from one command to the next, so a test that measures a second command sets it back to
  // zero first.
  int waits = 0;
  Pause pause() {
    // The function holds a pointer to this counter and must not outlive it; the fixture keeps the
    // counter for the whole test.
    return [this](std::chrono::milliseconds interval) {
      EXPECT_EQ(interval, poll_interval);
      ++waits;
    };
  }
};

bool systemd_answers() {
  const auto systemd = SystemdManager::connect(false);
  return systemd && systemd->unit_state("probe.service").has_value();
}

struct HubServiceTest : ::testing::Test {
  testing_support::SystemdStandIn bus;
  CountedPause counted;

  // A failed ASSERT returns from this helper only, so the calling test carries on after it.
  void start_systemd(const std::string& parameters) {
    ASSERT_TRUE(bus.start(parameters, systemd_answers)) << bus.stderr_text();
  }
  // Call this after start_systemd, since the connection is taken as made. A failed query returns
  // its error text, which then shows up in the comparison that fails.
  std::string active_state() {
    const auto state = SystemdManager::connect(false)->unit_state(hub_unit);
    return state ? state->active_state : state.error();
  }
  std::string file_state() {
    const auto state = SystemdManager::connect(false)->unit_file_state(hub_unit);
    return state ? *state : state.error();
  }
};

constexpr const char* stopped_hub = R"({"units": {"SaltwhistlerHub.service": {"active": "inactive"}}})";

TEST_F(HubServiceTest, StartAndStopReachTheirStatesThroughSystemd) {
  start_systemd(stopped_hub);
  EXPECT_EQ(start_hub_service(counted.pause()), "Hub service started.");
  EXPECT_EQ(active_state(), "active");
  EXPECT_EQ(stop_hub_service(counted.pause()), "Hub service stopped.");
  EXPECT_EQ(active_state(), "inactive");
  // Zero waits shows that the state is looked at before the first pause, not after it.
  EXPECT_EQ(counted.waits, 0) << "the stand-in gets there at once";
  // The second argument is systemd's job mode: with replace, the new job takes the place of a
  // conflicting one already queued.
  EXPECT_NE(bus.calls().find("StartUnit \"SaltwhistlerHub.service\" \"replace\""), std::string::npos) << bus.calls();
  EXPECT_NE(bus.calls().find("StopUnit \"SaltwhistlerHub.service\" \"replace\""), std::string::npos) << bus.calls();
}

TEST_F(HubServiceTest, AServiceThatNeverGetsThereFailsAfterTwentyWaits) {
  start_systemd(R"({"stuck": true, "units": {"SaltwhistlerHub.service": {"active": "inactive"}}})");
  EXPECT_EQ(start_hub_service(counted.pause()).error(),
            "Could not start the hub service: the hub service did not reach the running state");
  EXPECT_EQ(counted.waits, 20);

  ASSERT_TRUE(bus.set_active_state("SaltwhistlerHub.service", "active"));
  counted.waits = 0;
  EXPECT_EQ(stop_hub_service(counted.pause()).error(), "Could not stop the hub service: the hub service did not stop");
  EXPECT_EQ(counted.waits, 20);
}

TEST_F(HubServiceTest, AStartThatTakesAWhileIsWaitedFor) {
  start_systemd(R"({"stuck": true, "units": {"SaltwhistlerHub.service": {"active": "inactive"}}})");
  // The unit comes up during the third wait.
  const Pause pause = [&](std::chrono::milliseconds) {
    // The look after the third wait is the first that can see the unit active, so the count must
    // stay at 3. ASSERT_TRUE may stand here because the lambda returns nothing.
    if (++counted.waits == 3) {
      ASSERT_TRUE(bus.set_active_state("SaltwhistlerHub.service", "active"));
    }
  };
  EXPECT_EQ(start_hub_service(pause), "Hub service started.");
  EXPECT_EQ(counted.waits, 3);
}

TEST_F(HubServiceTest, AStopWaitsWhileTheUnitIsOnItsWayDown) {
  // Not running any more is not stopped yet: a hub still deactivating holds its port and files.
  start_systemd(R"({"stuck": true, "units": {"SaltwhistlerHub.service": {"active": "deactivating"}}})");
  // The unit is still deactivating after the first wait. A stop that took "not active" for stopped
  // would return with 0 waits instead of 2.
  const Pause pause = [&](std::chrono::milliseconds) {
    if (++counted.waits == 2) {
      ASSERT_TRUE(bus.set_active_state("SaltwhistlerHub.service", "inactive"));
    }
  };
  EXPECT_EQ(stop_hub_service(pause), "Hub service stopped.");
  EXPECT_EQ(counted.waits, 2);
}

TEST_F(HubServiceTest, StoppingAStoppedOrMissingServiceIsDoneAtOnce) {
  start_systemd(R"({"units": {}})");
  // A unit systemd does not know counts as stopped, so a stop after the service was removed
  // succeeds as well.
  EXPECT_EQ(stop_hub_service(counted.pause()), "Hub service stopped.") << "no such unit";
  EXPECT_EQ(counted.waits, 0);
}

TEST_F(HubServiceTest, ARefusalOrAMissingUnitIsSystemdsSentence) {
  // Only changes are refused; questions about the unit's state are still answered, which the start
  // below depends on.
  start_systemd(R"({"refuse": "Access denied", "units": {"SaltwhistlerHub.service": {"active": "active"}}})");
  EXPECT_EQ(stop_hub_service(counted.pause()).error(), "Could not stop the hub service: Access denied");
  EXPECT_EQ(set_hub_auto_start(true).error(), "Could not change the hub service's auto-start: Access denied");
  // The outcome is judged by the unit's state: active is what a start wants, so the refusal does
  // not matter, while the stop above fails on the same refusal.
  EXPECT_EQ(start_hub_service(counted.pause()), "Hub service started.") << "it runs already, whatever the answer";

  bus.stop();
  start_systemd(R"({"units": {}})");
  EXPECT_EQ(start_hub_service(counted.pause()).error(),
            "Could not start the hub service: Unit SaltwhistlerHub.service not found.");
  // The counter is not reset in this test, so it covers both halves: a refused request is reported
  // without polling.
  EXPECT_EQ(counted.waits, 0);
}

TEST_F(HubServiceTest, AutoStartTurnsOnAndOffAndIsCheckedAfterwards) {
  start_systemd(stopped_hub);
  EXPECT_EQ(set_hub_auto_start(true), "The hub will start with this computer.");
  EXPECT_EQ(file_state(), "enabled");
  EXPECT_EQ(set_hub_auto_start(false), "The hub will only start when told to.");
  EXPECT_EQ(file_state(), "disabled");
  EXPECT_EQ(set_hub_auto_start(false), "The hub will only start when told to.") << "already off";
  // The flags are systemd's runtime and force: False makes the change last across reboots, True
  // replaces links that are in the way. Disabling takes the runtime flag alone.
  EXPECT_NE(bus.calls().find("EnableUnitFiles [\"SaltwhistlerHub.service\"] False True"), std::string::npos)
      << bus.calls();
  EXPECT_NE(bus.calls().find("DisableUnitFiles [\"SaltwhistlerHub.service\"] False"), std::string::npos);
  // systemd takes up changed unit-file links only when it reloads its configuration.
  EXPECT_NE(bus.calls().find("Reload"), std::string::npos);
}

TEST_F(HubServiceTest, AnAutoStartThatSystemdAcceptsButDoesNotMakeFails) {
  // With "ignore_enable" the request succeeds but the file state stays as it was, so only reading
  // the state back can reveal the failure.
  start_systemd(R"({"ignore_enable": true, "units": {"SaltwhistlerHub.service": {"active": "inactive"}}})");
  EXPECT_EQ(set_hub_auto_start(true).error(),
            "Could not change the hub service's auto-start: the auto-start setting did not change");
}

TEST_F(HubServiceTest, WithoutSystemdOnTheBusEveryChangeFails) {
  for (const auto& outcome :
       {start_hub_service(counted.pause()), stop_hub_service(counted.pause()), set_hub_auto_start(true)}) {
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().starts_with("Could not ")) << outcome.error();
  }
}

TEST(HubServiceNoBus, ANameThatIsNoBusGivesTheConnectionsSentence) {
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus", 1);
  // The dead address is in the environment only around this call, so later tests in the same
  // process do not meet it.
  const auto started = start_hub_service([](std::chrono::milliseconds) {});
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().starts_with("Could not start the hub service: ")) << started.error();
}

// Removes the hub as a user who is not root: in a child in a user namespace of its own without a
// mapping, with a stand-in pkexec on PATH that records its words and answers as told. The answer
// comes back in a file.
std::string remove_as_a_user(const testing_support::TempDir& dir, int pkexec_exit, const std::string& pkexec_says) {
  // printf repeats its format for each argument, which puts one word on each line of the file. The
  // path and the message stand in single quotes, so neither may contain one.
  const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir / "words").string() + "'\n" +
                             "printf '%s\\n' '" + pkexec_says + "' >&2\n" + "exit " + std::to_string(pkexec_exit) +
                             "\n";
  testing_support::write_file(dir / "pkexec", script);
  std::filesystem::permissions(dir / "pkexec", std::filesystem::perms(0755));
  // The user namespace and the changed PATH stay with the child. It leaves through _exit, so the
  // exit handlers inherited from the test program do not run a second time.
  const pid_t child = ::fork();
  if (child == 0) {
    // Without a mapping the user id reads as the overflow id, commonly 65534, even when the tests
    // run as root. Exit code 90 tells the parent that this did not work.
    if (::unshare(CLONE_NEWUSER) != 0 || ::geteuid() == 0) ::_exit(90);
    ::setenv("PATH", dir.path().c_str(), 1);
    // PATH now holds the temporary directory alone, so the script is the only pkexec a search can
    // find.
    const auto removed = remove_hub_service();
    testing_support::write_file(dir / "answer", removed ? *removed : removed.error());
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not give up root";
  return std::filesystem::exists(dir / "answer") ? testing_support::read_file(dir / "answer") : "no answer";
}

TEST(HubAdminRights, AUserWhoIsNotRootAsksForTheHelperThroughPkexec) {
#ifdef __SANITIZE_THREAD__
  GTEST_SKIP() << "under ThreadSanitizer a forked child cannot make a user namespace, so it cannot give up root";
#endif
  // An empty message leaves just a blank line on standard error. The sentence then falls back to
  // the exit code, as the last case shows.
  const struct {
    int exit_code;
    std::string says;
    std::string answer;
  } cases[] = {
      {0, "", "Hub service stopped and removed."},
      // pkexec's own answer when the user dismisses the prompt.
      {126, "Error executing command as another user: Request dismissed",
       "Could not remove the hub service: Error executing command as another user: Request dismissed"},
      {1, "", "Could not remove the hub service: pkexec ended with exit code 1"},
  };
  for (const auto& c : cases) {
    // A new directory for each case keeps words and answers of the previous case from being read
    // again.
    testing_support::TempDir dir;
    EXPECT_EQ(remove_as_a_user(dir, c.exit_code, c.says), c.answer) << c.exit_code;
    EXPECT_EQ(testing_support::read_file(dir / "words"), std::string(hub_admin_program()) + "\nremove\n")
        << "the helper by its fixed path, then its verb";
  }
}

}  // namespace
}  // namespace hub_service_test
}  // namespace app::native
