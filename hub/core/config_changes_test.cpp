#include "hub/core/config_changes.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>

#include "hub/core/hub_config.hpp"
#include "testing/io_thread.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_waits.hpp"

namespace hub {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing_support::eventually;
using testing_support::IoThread;
using testing_support::TempDir;
using testing_support::write_file;

// The watch running on a thread of its own, over a state base whose product folder is there.
struct Watched {
  explicit Watched(std::chrono::milliseconds unwatched_recheck = 60s, bool with_folder = true) {
    if (with_folder) std::filesystem::create_directories(file().parent_path());
    asio::co_spawn(io.io, watch_config_changes(base.path(), changed, unwatched_recheck), asio::detached);
  }
  std::filesystem::path file() const { return hub_config_path(base.path()); }
  // Whether the signal moves past `from` in time.
  bool moves_past(std::uint64_t from) {
    return eventually([&] { return changed.revision() > from; }, 60'000ms);
  }

  TempDir base;
  WatchSignal changed;
  IoThread io;  // last: stopped before the signal goes
};

TEST(ConfigChanges, EveryChangeOfTheFileByTheHubOrByHandIsTold) {
  Watched w;
  // Told once the watch is set, for whatever changed before it began; from then on each change
  // is told by the watch itself.
  ASSERT_TRUE(w.moves_past(0)) << "the watch's start";
  using Path = const std::filesystem::path&;
  struct Case {
    std::string_view what;
    std::function<void(Path base, Path file)> change;
  } cases[] = {
      {"saved by the hub",
       [](Path base, Path) {
         HubConfig config;
         config.name = "Blue Moon";
         ASSERT_TRUE(save_hub_config(base, config));
       }},
      {"edited by hand, written in place", [](Path, Path file) { write_file(file, R"({"name":"x"})"); }},
      {"edited by hand, replaced by a rename",
       [](Path, Path file) {
         write_file(file.parent_path() / "hub.json.edit", R"({"name":"y"})");
         std::filesystem::rename(file.parent_path() / "hub.json.edit", file);
       }},
      {"removed", [](Path, Path file) { std::filesystem::remove(file); }},
  };
  for (const auto& c : cases) {
    const std::uint64_t before = w.changed.revision();
    c.change(w.base.path(), w.file());
    EXPECT_TRUE(w.moves_past(before)) << c.what;
  }
}

// Whether an inotify watch of this process is set on the folder.
bool folder_watched(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return false;
  char ino[32];
  std::snprintf(ino, sizeof ino, " ino:%llx ", static_cast<unsigned long long>(st.st_ino));
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fdinfo")) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("inotify wd:") && line.find(ino) != std::string::npos) return true;
    }
  }
  return false;
}

// Not there yet (no file has ever been saved): waiters are told again and again, and once the
// folder is there it is watched and a change is seen.
TEST(ConfigChanges, AFolderThatCannotBeWatchedIsTakenForChangedNowAndThen) {
  Watched w(10ms, false);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(w.moves_past(w.changed.revision())) << i;
  HubConfig config;
  ASSERT_TRUE(save_hub_config(w.base.path(), config));
  ASSERT_TRUE(eventually([&] { return folder_watched(w.file().parent_path()); }, 60'000ms));
  const std::uint64_t before = w.changed.revision();
  write_file(w.file(), R"({"name":"z"})");
  EXPECT_TRUE(w.moves_past(before));
}

// The wait of a task with nothing configured: its wake-up, a change, or its deadline.
TEST(ConfigChanges, AWaitEndsAtTheWakeUpAChangeOrTheDeadline) {
  struct Case {
    std::string_view what;
    bool notify_first;
    bool bump;
    std::chrono::milliseconds deadline;
    WaitOutcome outcome;
  } cases[] = {
      {"a stored wake-up", true, false, 3'600'000ms, WaitOutcome::woken},
      {"a change", false, true, 3'600'000ms, WaitOutcome::timer},
      {"the deadline", false, false, 1ms, WaitOutcome::timer},
  };
  for (const auto& c : cases) {
    WatchSignal config;
    Notify wake;
    if (c.notify_first) wake.notify_one();
    auto seen = config.subscribe();
    if (c.bump) config.bump();
    const auto outcome =
        testing_support::run_to_end(wait_for_config_change(seen, wake, std::chrono::steady_clock::now() + c.deadline));
    EXPECT_EQ(outcome, c.outcome) << c.what;
    // A wait that a change ended took no wake-up: the next one is woken by it.
    if (c.bump) {
      wake.notify_one();
      auto fresh = config.subscribe();
      EXPECT_EQ(testing_support::run_to_end(wait_for_config_change(fresh, wake)), WaitOutcome::woken) << c.what;
    }
  }
}

}  // namespace
}  // namespace hub
