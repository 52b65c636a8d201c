/*
 * Calls the control handler, the status message builder and the signal mapping directly, without a
 * running dispatcher. The handler tests put the sending half of a fresh stop signal into a handler
 * context and keep the receiving half, which shows whether a control fired it. The last test
 * depends on the process environment, so it clears the notify socket variable before asking for a
 * start.
 */
#include "hub/run/service_main.hpp"

#include <signal.h>

#include <gtest/gtest.h>

namespace {

TEST(ServiceControlHandler, AnswersEveryControl) {
  struct Case {
    std::uint32_t control;
    std::uint32_t answer;
    bool stops;
  };
  const Case cases[] = {
      {hub::service_control_stop, 0, true},
      {hub::service_control_shutdown, 0, true},
      {hub::service_control_interrogate, 0, false},
      {hub::service_control_pause, 120, false},
      {hub::service_control_continue, 120, false},
      {6, 120, false},           // parameter change
      {0x40, 120, false},        // pre-shutdown: not accepted
      {0, 120, false},           // not a control code
      {0xFFFFFFFFu, 120, false}  // nor this
  };
  // Each case needs a context of its own, because a stop control spends the sender and would leave
  // the next case nothing to fire.
  for (const auto& c : cases) {
    hub::ServiceHandlerContext context;
    auto [sender, receiver] = hub::make_stop_signal();
    // The moved-from local holds no state, so its destruction signals nothing; the sender inside
    // the context is the one that counts.
    context.stop.emplace(std::move(sender));
    EXPECT_EQ(hub::service_control_handler(c.control, 0, nullptr, &context), c.answer) << c.control;
    EXPECT_EQ(receiver.signalled(), c.stops) << c.control;
    // An emptied optional records that the sender was used. A control that does not stop must
    // leave it in place for a later stop.
    EXPECT_EQ(context.stop.has_value(), !c.stops) << c.control;
  }
}

TEST(ServiceControlHandler, SecondStopFindsTheSignalSpent) {
  for (const auto second : {hub::service_control_stop, hub::service_control_shutdown}) {
    hub::ServiceHandlerContext context;
    auto [sender, receiver] = hub::make_stop_signal();
    context.stop.emplace(std::move(sender));
    EXPECT_EQ(hub::service_control_handler(hub::service_control_stop, 0, nullptr, &context), 0u);
    EXPECT_TRUE(receiver.signalled());
    EXPECT_FALSE(context.stop.has_value());
    // With no sender left the handler still answers 0, so a repeated stop counts as handled.
    EXPECT_EQ(hub::service_control_handler(second, 0, nullptr, &context), 0u);
    EXPECT_FALSE(context.stop.has_value());
  }
}

TEST(ServiceStatusReports, BecomeNotifyMessages) {
  // Controls accepted 0x5 is stop (0x1) combined with shutdown (0x4).
  EXPECT_EQ(hub::service_notify_message(hub::service_name, hub::service_running_report),
            "READY=1\nSTATUS=SaltwhistlerHub running: state 4, service type 0x10, controls accepted 0x5, exit code 0, "
            "service exit code 0, checkpoint 0, wait hint 0");
  EXPECT_EQ(hub::service_notify_message(hub::service_name, hub::service_stopped_report),
            "STOPPING=1\nSTATUS=SaltwhistlerHub stopped: state 1, service type 0x10, controls accepted 0x0, exit code "
            "0, service exit code 0, checkpoint 0, wait hint 0");
  // A pending start gets neither READY nor STOPPING, so the message begins with STATUS. The 3 and
  // 2000 are the checkpoint and the wait hint.
  const hub::ServiceStatus pending{hub::service_win32_own_process, hub::service_start_pending, 0, 0, 0, 3, 2000};
  EXPECT_EQ(hub::service_notify_message("X", pending),
            "STATUS=X start pending: state 2, service type 0x10, controls accepted 0x0, exit code 0, service exit "
            "code 0, checkpoint 3, wait hint 2000");
}

TEST(ServiceSignals, TermIsShutdownOnlyWhileTheSystemStops) {
  struct Case {
    int signo;
    const char* state;
    std::uint32_t control;
  };
  const Case cases[] = {
      {SIGTERM, "", hub::service_control_stop},         {SIGTERM, "running", hub::service_control_stop},
      {SIGTERM, "degraded", hub::service_control_stop}, {SIGTERM, "stopping", hub::service_control_shutdown},
      {SIGINT, "stopping", hub::service_control_stop},  {SIGHUP, "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(hub::control_for_signal(c.signo, c.state), c.control) << c.signo << c.state;
}

TEST(ServiceDispatcher, RefusesAProcessTheManagerDidNotStart) {
  ::unsetenv("NOTIFY_SOCKET");
  const auto started = hub::start_service_dispatcher();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "the process was not started by the service manager");
  // Registration needs a running dispatcher, and the refused start did not mark one as running.
  EXPECT_FALSE(hub::register_service_ctrl_handler(hub::service_name, &hub::service_control_handler, nullptr));
}

}  // namespace
