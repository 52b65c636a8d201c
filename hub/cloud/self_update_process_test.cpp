// The real ovik-hub in the console, updating itself from the test build's release host (HTTPS on
// loopback with a test authority; checksum lists signed with the test updater key by Debian's
// minisign). The test supervises the hub: it re-executes itself in place after an install or a
// rollback, so the same process answers with another version.

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hub/version.hpp"
#include "testing/build_paths.hpp"
#include "testing/hub_process.hpp"
#include "testing/loopback_http.hpp"
#include "testing/process.hpp"
#include "testing/release_host.hpp"
#include "testing/release_host_test.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_waits.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::eventually;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

using testing_support::hub_port;
constexpr std::string_view download = "/hub/releases/latest/download";
const std::string running_release(hub::hub_version);
const std::string next_release = OVIK_NEXT_HUB_RELEASE;

std::optional<std::string> ping_version() {
  const auto raw = testing_support::loopback_http_exchange(
      hub_port, "GET /api/hub/ping HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  if (!raw) return std::nullopt;
  const auto body = raw->find("\r\n\r\n");
  if (body == std::string::npos) return std::nullopt;
  const auto doc = json::parse(raw->substr(body + 4), nullptr, false);
  if (!doc.is_object() || !doc.contains("version")) return std::nullopt;
  return doc["version"].get<std::string>();
}

int post_update() {
  const auto raw = testing_support::loopback_http_exchange(
      hub_port,
      "POST /api/hub/update HTTP/1.1\r\nHost: 127.0.0.1\r\nx-ovik-key: k-owner\r\nContent-Length: 0\r\n"
      "Connection: close\r\n\r\n");
  return raw && raw->size() > 12 ? std::stoi(raw->substr(9, 3)) : 0;
}

// The same bytes, so a hard link stands in for a copy (the hub only ever renames these files).
void place(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_hard_link(from, to, ec);
  if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

bool same_file(const fs::path& a, const fs::path& b) {
  return testing_support::sha256_file_hex(a) == testing_support::sha256_file_hex(b);
}

class SelfUpdate : public testing_support::ReleaseHostTest {
 protected:
  void SetUp() override {
    ReleaseHostTest::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(bin);
    write_hub_config(json::object());
  }

  // The release host serves `binary` as the newest release, its checksum list signed.
  void publish(const fs::path& binary) {
    host.put_copy("/assets/ovik-hub-linux-x64", binary);
    host.put(std::string(download) + "/ovik-hub-linux-x64.redirect", "/assets/ovik-hub-linux-x64");
    write_file(work / "SHA256SUMS", testing_support::sha256_file_hex(binary) + "  ovik-hub-linux-x64\n");
    host.put(std::string(download) + "/SHA256SUMS", read_file(work / "SHA256SUMS"));
    host.put(std::string(download) + "/SHA256SUMS.minisig", testing_support::minisign_signature(work / "SHA256SUMS"));
  }

  void start() { start_hub((bin / "ovik-hub").string(), 90s); }
  bool wait_log(std::string_view line, std::chrono::milliseconds timeout = 180s) {
    return hub->wait_for_stderr(line, timeout);
  }

  TempDir install;
  fs::path bin = install / "bin";
};

TEST_F(SelfUpdate, a_signed_newer_release_is_installed_put_on_probation_and_run) {
  place(testing_support::hub_binary(), bin / "ovik-hub");
  publish(testing_support::next_hub_binary());
  start();
  ASSERT_EQ(ping_version(), running_release);

  ASSERT_EQ(post_update(), 200);
  ASSERT_TRUE(wait_log("hub: self-update installed " + next_release + "; restarting into it")) << hub->stderr_text();
  EXPECT_TRUE(wait_log("hub: " + next_release +
                       " is on probation for 10 minutes - it must report to the cloud or be rolled back"));

  EXPECT_TRUE(same_file(bin / "ovik-hub", testing_support::next_hub_binary()));
  EXPECT_TRUE(same_file(bin / "ovik-hub.prev", testing_support::hub_binary()));
  EXPECT_FALSE(fs::exists(bin / "ovik-hub.new"));
  const std::string marker = read_file(state / "update.probation");
  EXPECT_TRUE(marker.starts_with("FROM=" + running_release + "\nTO=" + next_release + "\nDEADLINE=")) << marker;
  EXPECT_TRUE(marker.ends_with("\n"));

  // The same process, re-executed: the new version answers, and its probation has begun.
  const pid_t pid = hub->pid();
  ASSERT_TRUE(eventually([] { return ping_version() == next_release; }, 120s)) << hub->stderr_text();
  EXPECT_EQ(hub->pid(), pid);
  EXPECT_TRUE(fs::exists(state / "update.probation"));
  EXPECT_EQ(hub->stderr_text().find("clearing a probation marker"), std::string::npos) << hub->stderr_text();
}

TEST_F(SelfUpdate, a_release_equal_to_the_running_one_is_already_current) {
  place(testing_support::next_hub_binary(), bin / "ovik-hub");
  publish(testing_support::next_hub_binary());
  start();
  ASSERT_EQ(post_update(), 200);
  ASSERT_TRUE(wait_log("hub: self-update requested but already current")) << hub->stderr_text();
  EXPECT_FALSE(fs::exists(bin / "ovik-hub.new"));
  EXPECT_FALSE(fs::exists(bin / "ovik-hub.prev"));
  EXPECT_FALSE(fs::exists(state / "update.probation"));
}

TEST_F(SelfUpdate, an_unsigned_release_is_refused) {
  place(testing_support::hub_binary(), bin / "ovik-hub");
  publish(testing_support::next_hub_binary());
  host.remove(std::string(download) + "/SHA256SUMS.minisig");
  start();
  ASSERT_EQ(post_update(), 200);
  ASSERT_TRUE(wait_log("hub: self-update failed: could not fetch the checksums' signature: HTTP 404"))
      << hub->stderr_text();
  EXPECT_FALSE(fs::exists(bin / "ovik-hub.new"));
  EXPECT_FALSE(fs::exists(bin / "ovik-hub.prev"));
  EXPECT_EQ(host.requests().find("/assets/ovik-hub-linux-x64"), std::string::npos) << "nothing unsigned is downloaded";
}

TEST_F(SelfUpdate, a_version_that_never_reaches_the_cloud_is_rolled_back_and_skip_listed) {
  place(testing_support::next_hub_binary(), bin / "ovik-hub");
  place(testing_support::hub_binary(), bin / "ovik-hub.prev");
  write_file(state / "update.probation", "FROM=" + running_release + "\nTO=" + next_release + "\nDEADLINE=1\n");
  start();
  ASSERT_TRUE(wait_log("hub: " + next_release + " never reported to the cloud within 10 minutes - ROLLING BACK to " +
                       running_release))
      << hub->stderr_text();
  ASSERT_TRUE(wait_log("hub: rolled back to " + running_release + "; restarting into it"));
  EXPECT_EQ(read_file(state / "update.skip"), next_release + "\n");
  EXPECT_FALSE(fs::exists(state / "update.probation"));
  EXPECT_TRUE(same_file(bin / "ovik-hub", testing_support::hub_binary()));
  EXPECT_FALSE(fs::exists(bin / "ovik-hub.prev"));
  EXPECT_FALSE(fs::exists(bin / "ovik-hub.rollback-tmp"));
  ASSERT_TRUE(eventually([] { return ping_version() == running_release; }, 120s)) << hub->stderr_text();
}

// The command the service's unit runs after every stop, as systemd would run it for a service
// installed in `bin`: its words, the path moved from the unit's folder to `bin`.
std::vector<std::string> stop_post_command(const fs::path& bin) {
  const std::string unit = read_file(testing_support::source_path("hub/dist/SaltwhistlerHub.service"));
  std::smatch m;
  if (!std::regex_search(unit, m, std::regex(R"(\nExecStopPost=-(/\S+)/(\S+)((?: \S+)*)\n)"))) return {};
  std::vector<std::string> words = {(bin / m[2].str()).string()};
  std::istringstream rest(m[3].str());
  for (std::string word; rest >> word;) words.push_back(word);
  return words;
}

// A release that cannot judge itself: it answers its version check, then dies at start or hangs
// there. The release before it, kept as the judge while the probation runs, judges each end of
// its runs as systemd reports it after a stop (played here: the unit's own command, with the
// environment systemd gives it), and the third failed run puts the release before back in place
// for systemd's restart.
TEST_F(SelfUpdate, a_release_that_crashes_or_hangs_at_start_is_rolled_back_by_the_release_before_it) {
  write_file(work / "bad-release",
             "#!/bin/sh\n"
             "if [ \"$1\" = --version ]; then echo " +
                 next_release +
                 "; exit 0; fi\n"
                 "if [ -e \"$BAD_RELEASE_HANGS\" ]; then exec sleep 3600; fi\n"
                 "kill -SEGV $$\n");
  fs::permissions(work / "bad-release", fs::perms(0755));
  place(testing_support::hub_binary(), bin / "ovik-hub");
  publish(work / "bad-release");
  const auto judge_command = stop_post_command(bin);
  ASSERT_EQ(judge_command, (std::vector<std::string>{(bin / "ovik-hub.judge").string(), "--judge-probation"}));

  start();
  ASSERT_EQ(post_update(), 200);
  ASSERT_TRUE(wait_log("hub: self-update installed " + next_release + "; restarting into it")) << hub->stderr_text();
  EXPECT_TRUE(fs::exists(bin / "ovik-hub.judge")) << "the release before judges the new one";
  // The restart runs the new release in the same process, which dies at once.
  ASSERT_EQ(hub->wait_exit(120s), 128 + SIGSEGV) << hub->stderr_text();
  hub.reset();

  struct Run {
    bool hangs;
    const char* result;
    const char* code;
    const char* status;
  };
  const Run runs[] = {
      {false, "signal", "dumped", "SEGV"}, {true, "watchdog", "killed", "ABRT"}, {false, "signal", "dumped", "SEGV"}};
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    const Run& run = runs[i];
    SCOPED_TRACE(i);
    if (i > 0) {
      // systemd starts the unit's binary again; one that hangs is killed by its watchdog.
      if (run.hangs) write_file(work / "hang", "");
      auto options = testing_support::hub_options(state.path());
      options.env["BAD_RELEASE_HANGS"] = (work / "hang").string();
      testing_support::ChildProcess again((bin / "ovik-hub").string(), options);
      if (run.hangs) {
        ASSERT_TRUE(eventually(
            [&] { return read_file("/proc/" + std::to_string(again.pid()) + "/cmdline").starts_with("sleep"); }, 60s));
        again.signal(SIGABRT);
      }
      EXPECT_EQ(again.wait_exit(60s), 128 + (run.hangs ? SIGABRT : SIGSEGV));
      fs::remove(work / "hang");
    }
    auto options = testing_support::hub_options(state.path());
    options.args.assign(judge_command.begin() + 1, judge_command.end());
    options.env["SERVICE_RESULT"] = run.result;
    options.env["EXIT_CODE"] = run.code;
    options.env["EXIT_STATUS"] = run.status;
    testing_support::ChildProcess judge(judge_command[0], options);
    ASSERT_EQ(judge.wait_exit(60s), 0) << judge.stderr_text();
    if (i + 1 < std::size(runs)) {
      EXPECT_NE(judge.stderr_text().find(fmt::format("hub: {} failed a run on probation: {} ({} {}) - {} of 3",
                                                     next_release, run.result, run.code, run.status, i + 1)),
                std::string::npos)
          << judge.stderr_text();
      EXPECT_EQ(read_file(bin / "ovik-hub"), read_file(work / "bad-release"));
    } else {
      EXPECT_NE(judge.stderr_text().find("hub: " + next_release + " failed 3 runs on probation (the last: signal " +
                                         "(dumped SEGV)) - ROLLING BACK to " + running_release),
                std::string::npos)
          << judge.stderr_text();
    }
  }

  EXPECT_TRUE(same_file(bin / "ovik-hub", testing_support::hub_binary()));
  EXPECT_FALSE(fs::exists(bin / "ovik-hub.prev"));
  EXPECT_FALSE(fs::exists(bin / "ovik-hub.judge"));
  EXPECT_FALSE(fs::exists(state / "update.probation"));
  EXPECT_EQ(read_file(state / "update.skip"), next_release + "\n");
  // systemd's restart after the failed run starts the release before, which serves again.
  start();
  EXPECT_EQ(ping_version(), running_release);
  EXPECT_NE(read_file(state / "Saltwhistler/logs/hub.log").find("hub: rolled back to " + running_release),
            std::string::npos);
}

}  // namespace
