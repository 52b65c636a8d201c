// The app's start-up failures, each in a child process of its own (run inside gui-session).

#include "app/run/run_app.hpp"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "app/addons/app_addons.hpp"

namespace app {
namespace {

class RunAppDeath : public ::testing::Test {
 protected:
  // In this style the child starts the test program afresh and runs just this test up to its
  // EXPECT_EXIT, instead of going on from a fork of a process that may already have threads.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(RunAppDeath, AContextThatCannotBeBuiltExits101WithItsLines) {
  RunParts parts;
  parts.build_context = [](AssetProvider) -> AppContext { throw std::runtime_error("no memory left"); };
  // `_Exit` makes the returned code the child's exit status without running exit handlers or
  // static destructors. The text is a regular expression searched for in the child's standard
  // error, so other output around it does no harm.
  EXPECT_EXIT(std::_Exit(run_app_with(std::move(parts))), ::testing::ExitedWithCode(101),
              "app: the context thread stopped: no memory left\napp: creating the app context failed\n");
}

TEST_F(RunAppDeath, AContextThreadTheSystemRefusesExits101) {
  RunParts parts;
  parts.context_stack = std::numeric_limits<std::size_t>::max() / 2;
  // The `^` requires this text to come first on standard error: the context thread is asked for
  // before the shell is built.
  EXPECT_EXIT(std::_Exit(run_app_with(std::move(parts))), ::testing::ExitedWithCode(101),
              "^unable to create thread with 8MiB stack: .+\n$");
}

TEST_F(RunAppDeath, ASetupHookThatFailsExits101WithItsError) {
  RunParts parts;
  // One real add-on is accepted first, so the hook fails halfway. It returns only the last part of
  // the line; "app: setup failed: " is expected in front of it.
  parts.setup = [](RunningApp& app) -> std::expected<void, std::string> {
    if (auto added = app.add_addon(make_updater_addon()); !added) return added;
    return std::unexpected(std::string("the add-on process could not start: no settings"));
  };
  EXPECT_EXIT(std::_Exit(run_app_with(std::move(parts))), ::testing::ExitedWithCode(101),
              "app: setup failed: the add-on process could not start: no settings\n");
}

TEST_F(RunAppDeath, ClosingTheWindowEndsTheRunWithZero) {
  RunParts parts;
  parts.setup = [](RunningApp&) -> std::expected<void, std::string> {
    // Closed as soon as the loop turns, as a person would close it.
    g_idle_add(
        +[](gpointer) -> gboolean {
          GList* windows = gtk_window_list_toplevels();
          for (GList* l = windows; l; l = l->next) gtk_window_close(GTK_WINDOW(l->data));
          // Only the list belongs to the caller, so this frees its cells and leaves the windows
          // alone.
          g_list_free(windows);
          // Removes the idle source, so the windows are asked to close once and not at every idle
          // turn.
          return G_SOURCE_REMOVE;
        },
        nullptr);
    // The hook must succeed for the run to reach the event loop, where the idle function is
    // waiting.
    return {};
  };
  EXPECT_EXIT(std::_Exit(run_app_with(std::move(parts))), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace app
