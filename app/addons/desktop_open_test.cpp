// A program opened for a person starts with the desktop's environment, not with the settings the
// app keeps for its own page's engine.

#include "app/addons/desktop_open.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/base/engine_settings.hpp"
#include "testing/temp_dir.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

TEST(DesktopOpen, TheOpenedProgramGetsTheAddressAndNoneOfThePagesEngineSettings) {
  // The desktop's handler for a scheme of this test's own, in folders of its own; no session bus
  // (GIO's launch notice goes nowhere). Set before GIO reads any of it in this process.
  TempDir home;
  const fs::path out = home / "seen";
  const fs::path handler = home / "handler";
  write_file(handler, "#!/bin/sh\n{ echo \"$1\"; env; } > '" + out.string() + ".part' && mv '" + out.string() +
                          ".part' '" + out.string() + "'\n");
  fs::permissions(handler, fs::perms::owner_all);
  fs::create_directories(home / "data" / "applications");
  write_file(home / "data" / "applications" / "ovik-test-handler.desktop",
             "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" + handler.string() +
                 " %u\nMimeType=x-scheme-handler/x-ovik-test;\nNoDisplay=true\n");
  fs::create_directories(home / "config");
  write_file(home / "config" / "mimeapps.list",
             "[Default Applications]\nx-scheme-handler/x-ovik-test=ovik-test-handler.desktop\n");
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (home / "none").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (home / "none").c_str(), 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-bus").string()).c_str(), 1);
  ::setenv("OVIK_TEST_MARK", "kept", 1);
  set_page_engine_settings();

  ASSERT_TRUE(open_with_desktop("x-ovik-test:crew")) << "no handler ran";
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(out)) << "the handler did not run";
  const std::string seen = read_file(out);
  EXPECT_TRUE(seen.starts_with("x-ovik-test:crew\n")) << seen;
  EXPECT_NE(seen.find("\nOVIK_TEST_MARK=kept\n"), std::string::npos) << seen;
  for (const auto& [name, value] : page_engine_settings()) {
    EXPECT_EQ(seen.find("\n" + std::string(name) + "="), std::string::npos) << name;
    EXPECT_NE(std::getenv(std::string(name).c_str()), nullptr) << name << " left the app's own environment";
  }
}

}  // namespace
}  // namespace app
