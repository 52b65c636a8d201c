/*
 * Drives handle_event by hand, without a toolkit or a real clock. The fixture joins a real report
 * channel to a recording UI and a list of service commands; a test queues reports or menu choices,
 * makes a call and then checks what was recorded.
 */
#include "tray/tray_loop.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tray/testing_ui.hpp"

namespace tray {
namespace {

using namespace std::chrono_literals;

struct Handler : ::testing::Test {
  // Moves only when a test changes it; the context's now reads it through the fixture.
  std::chrono::steady_clock::time_point clock{std::chrono::seconds(1000)};
  RecordingUi ui;
  std::vector<std::string> commands;
  // Optional so that a test can destroy the sender while the receiver lives on.
  std::optional<ReportSender> sender;
  std::optional<TrayContext> context;

  void SetUp() override {
    auto [s, r] = make_report_channel();
    sender.emplace(std::move(s));
    context.emplace(TrayContext{.reports = std::move(r),
                                .ui = ui,
                                .menu_events = {},
                                .tray_events = {},
                                .tracker = {},
                                .service_command = [this](std::string_view a) { commands.emplace_back(a); },
                                .now = [this] { return clock; }});
  }

  // A fresh LoopControl each time, so an exit code can come only from this call.
  LoopControl call() {
    LoopControl control;
    handle_event(*context, control);
    return control;
  }
  void choose(MenuId id) { context->menu_events.push_back(static_cast<int>(id)); }
};

TEST_F(Handler, WaitsAtMost400MsAndKeepsRunning) {
  const LoopControl control = call();
  EXPECT_EQ(control.wait_until, clock + 400ms);
  EXPECT_FALSE(control.exit_code);
  EXPECT_EQ(ui.icon_sets, 0) << "nothing is shown before the first report";
}

TEST_F(Handler, QuitEndsWithCodeZero) {
  choose(MenuId::Quit);
  EXPECT_EQ(call().exit_code, 0);
}

TEST_F(Handler, MenuChoicesAreCarriedOutOnePerCallInOrder) {
  choose(MenuId::Start);
  choose(MenuId::Start);
  choose(MenuId::Stop);
  choose(MenuId::Quit);
  call();
  EXPECT_EQ(commands, (std::vector<std::string>{"start"}));
  clock += 400ms;
  call();
  EXPECT_EQ(commands, (std::vector<std::string>{"start", "start"}))
      << "repeated choices are neither counted nor blocked";
  call();
  EXPECT_EQ(commands.back(), "stop");
  EXPECT_EQ(call().exit_code, 0);
}

TEST_F(Handler, OtherMenuItemsAndIconClicksChangeNothing) {
  choose(MenuId::Status);
  // No MenuId has the value 99. Two calls are needed below, as each takes one choice off the
  // queue.
  context->menu_events.push_back(99);
  context->tray_events.assign({0, 0, 0});
  call();
  call();
  EXPECT_TRUE(commands.empty());
  EXPECT_TRUE(context->tray_events.empty());
  EXPECT_FALSE(context->tracker.last_state);
  EXPECT_EQ(ui.icon_sets, 0);
}

TEST_F(Handler, EveryWaitingReportIsAppliedInOrderWithItsNotices) {
  sender->send({.reachable = true, .registered = true, .exe_present = true, .service_present = true});
  // Unreachable but with the executable present, which is shown as Bad.
  sender->send({.exe_present = true});
  sender->send({.reachable = true, .registered = false, .exe_present = true});
  call();
  EXPECT_EQ(ui.stderr_text, "ovik-hub-tray: Ok\novik-hub-tray: Bad\novik-hub-tray: NeedsSigning\n");
  // Three reports give two notices: the first one, Ok, brings none.
  EXPECT_EQ(ui.notices, (std::vector{Notice::Stopped, Notice::RunningAgain}));
  EXPECT_EQ(ui.icon_sets, 3);
}

TEST_F(Handler, AGoneSenderLeavesTheLastStateShowing) {
  sender->send({.reachable = true, .registered = true});
  // The report sent above stays in the queue after the sender is destroyed, and the next call
  // still applies it.
  sender.reset();
  call();
  call();
  // True only because the first call also emptied the queue.
  EXPECT_TRUE(context->reports.sender_gone());
  EXPECT_EQ(context->tracker.last_state, HubState::Ok);
  EXPECT_EQ(ui.tooltip, state_text(HubState::Ok));
}

}  // namespace
}  // namespace tray
