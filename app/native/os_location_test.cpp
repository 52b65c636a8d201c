/*
 * Checks which program the location settings command starts, and that it answers without waiting
 * for that program. PATH is replaced by a directory of shell scripts that record how they were
 * called and keep running, so a command that waited for them would hang.
 */
#include "app/native/os_location.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "testing/temp_dir.hpp"

namespace app::native {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json = nlohmann::json;

// A PATH of stand-in programs that note their arguments and then wait for the test to let them end.
struct Desktop : ::testing::Test {
  testing_support::TempDir dir;
  std::string saved_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";

  void SetUp() override {
    // PATH holds this directory alone, so programs installed on the machine can't be found.
    fs::create_directories(dir / "bin");
    ::setenv("PATH", (dir / "bin").c_str(), 1);
  }
  void TearDown() override {
    // Ends the scripts still running; they also end once the directory itself is gone.
    testing_support::write_file(dir / "stop", "");
    ::setenv("PATH", saved_path.c_str(), 1);
  }
  void stand_in(const std::string& name) {
    const fs::path program = dir / "bin" / name;
    const std::string d = dir.path().string();
    // `$0` records the path that was started. Sleep is called by its full path because PATH no
    // longer leads to it.
    testing_support::write_file(program, "#!/bin/sh\necho \"$0 $*\" >> '" + d + "/started'\nwhile [ -d '" + d +
                                             "' ] && [ ! -e '" + d + "/stop' ]; do /bin/sleep 0.05; done\n");
    fs::permissions(program, fs::perms(0755));
  }
  // Polls for up to 1200 times 50 ms, one minute, until enough complete lines are there; an empty
  // text means they never came.
  std::string started(std::size_t lines) {
    for (int i = 0; i < 1200; ++i) {
      if (fs::exists(dir / "started")) {
        const auto text = testing_support::read_file(dir / "started");
        if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) return text;
      }
      std::this_thread::sleep_for(50ms);
    }
    return "";
  }
  Answer open() {
    return open_os_location_settings(NativeCall{"open_os_location_settings", json::object(), nullptr, nullptr});
  }
};

TEST_F(Desktop, GnomesLocationPanelOpensWithoutBeingWaitedFor) {
  stand_in("gnome-control-center");
  stand_in("xdg-open");
  // Both answers arrive while the two programs still run.
  EXPECT_EQ(answer_json(open()), "null");
  EXPECT_EQ(answer_json(open()), "null");
  const auto bin = (dir / "bin").string();
  EXPECT_EQ(started(2), bin + "/gnome-control-center location\n" + bin + "/gnome-control-center location\n");
}

TEST_F(Desktop, ElsewhereTheOpenerGetsTheSettingsAddress) {
  stand_in("xdg-open");
  EXPECT_EQ(answer_json(open()), "null");
  EXPECT_EQ(started(1), (dir / "bin").string() + "/xdg-open settings://privacy/location\n");
}

TEST_F(Desktop, WithNeitherTheAnswerIsTheFailedStart) {
  // With no GNOME program the opener is tried, and its missing file gives this error.
  EXPECT_EQ(answer_json(open()), "\"No such file or directory\"");
}

}  // namespace
}  // namespace app::native
