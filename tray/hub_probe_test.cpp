#include "tray/hub_probe.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/build_paths.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace tray {
namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;

// A stand-in hub answering the ping with one fixed reply, on 127.0.0.1 at `port`.
std::unique_ptr<ChildProcess> ping_server(std::uint16_t port, int status, std::string body,
                                          std::vector<std::string> options = {}) {
  std::vector<std::string> args{testing_support::testdata_dir() + "/ping_server.py", std::to_string(port),
                                std::to_string(status), std::move(body)};
  args.insert(args.end(), options.begin(), options.end());
  auto server = std::make_unique<ChildProcess>(OVIK_PYTHON, testing_support::ProcessOptions{.args = args, .env = {}});
  // Waiting for the server's own word keeps the first ping from racing its start. A server that
  // never says it fails the test here, with its error output shown.
  EXPECT_TRUE(server->wait_for_stderr("ready", 10s)) << server->stderr_text();
  return server;
}

TEST(HubProbe, PingRepliesGiveReachableAndRegistered) {
  struct Case {
    std::string name;
    int status;
    std::string body;
    std::vector<std::string> options;
    bool reachable, registered;
  };
  // The last two rows tell the two kinds of lateness apart under the 700 ms timeout: a reply
  // delayed as a whole is unreachable, while one whose body alone is late is still reachable, but
  // not registered.
  const std::vector<Case> cases = {
      {"registered true", 200, R"({"ok":true,"registered":true,"version":"0.3.61"})", {}, true, true},
      {"registered false", 200, R"({"ok":true,"registered":false})", {}, true, false},
      {"the string true", 200, R"({"registered":"true"})", {}, true, false},
      {"the number 1", 200, R"({"registered":1})", {}, true, false},
      {"null", 200, R"({"registered":null})", {}, true, false},
      {"an empty object", 200, "{}", {}, true, false},
      {"an empty array", 200, "[]", {}, true, false},
      {"an array holding the object", 200, R"([{"registered":true}])", {}, true, false},
      {"not JSON", 200, "registered: true", {}, true, false},
      {"no body", 200, "", {}, true, false},
      {"204", 204, "", {}, true, false},
      {"another 2xx", 202, R"({"registered":true})", {}, true, true},
      {"chunked", 200, R"({"registered":true})", {"--chunked"}, true, true},
      {"ended by closing", 200, R"({"registered":true})", {"--no-length"}, true, true},
      {"404", 404, R"({"registered":true})", {}, false, false},
      {"500", 500, R"({"registered":true})", {}, false, false},
      {"a redirect", 302, R"({"registered":true})", {}, false, false},
      {"answering too late", 200, R"({"registered":true})", {"--delay", "2"}, false, false},
      {"a body that comes too late", 200, R"({"registered":true})", {"--body-delay", "2"}, true, false},
  };
  std::uint16_t port = 18000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The port is raised before use, so each case has a port of its own, 18001 for the first and
    // 18019 for the last, and none has to wait for an earlier server's port to come free.
    auto server = ping_server(++port, c.status, c.body, c.options);
    const PingResult result = ping_hub(port, 700ms);
    EXPECT_EQ(result.reachable, c.reachable);
    EXPECT_EQ(result.registered, c.registered);
  }
}

TEST(HubProbe, NothingListeningIsUnreachable) {
  // Above the ports the reply cases use, so none of their servers can answer here.
  const PingResult result = ping_hub(18999, 700ms);
  EXPECT_FALSE(result.reachable);
  EXPECT_FALSE(result.registered);
}

TEST(HubProbe, ProbeAsksPort8722) {
  // This server stays up until the test ends, so the later success is due to the one on 8722
  // alone.
  auto elsewhere = ping_server(8723, 200, R"({"registered":true})");
  EXPECT_FALSE(probe_hub().reachable) << "a hub on another port counts as down";
  auto hub = ping_server(hub_port, 200, R"({"registered":true})");
  const StatusReport report = probe_hub();
  EXPECT_TRUE(report.reachable);
  EXPECT_TRUE(report.registered);
}

TEST(HubProbe, ProbeGivesUpOnAHubThatAnswersAfterSixSeconds) {
  auto hub = ping_server(hub_port, 200, R"({"registered":true})", {"--delay", "6"});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(probe_hub().reachable);
  const auto took = std::chrono::steady_clock::now() - started;
  // The probe's timeout is 5 s. The lower bound leaves 100 ms of slack, and the upper one stays
  // below the server's 6 s delay, so the probe must have given up by itself and not waited for the
  // reply.
  EXPECT_GE(took, 4900ms);
  EXPECT_LT(took, 5900ms);
}

// The environment belongs to the whole process, so the variable is removed after each test, even a
// failed one, before another test can see it.
struct ProgramData : ::testing::Test {
  void TearDown() override { unsetenv("ProgramData"); }
};

TEST_F(ProgramData, ExecutablePathFollowsProgramDataElseTheHubsDefaultBase) {
  struct Case {
    const char* program_data;  // null: unset
    const char* path;
  };
  // A trailing slash makes no difference. Unset, empty and invalid UTF-8 values (the bytes ff fe)
  // all fall back to the default base, while c3 a5 is a valid two-byte character and is kept as it
  // stands.
  const Case cases[] = {
      {nullptr, "/var/lib/ovik/Saltwhistler/bin/ovik-hub"},
      {"/srv/boat", "/srv/boat/Saltwhistler/bin/ovik-hub"},
      {"/srv/boat/", "/srv/boat/Saltwhistler/bin/ovik-hub"},
      {"", "/var/lib/ovik/Saltwhistler/bin/ovik-hub"},
      {"/srv/\xff\xfe", "/var/lib/ovik/Saltwhistler/bin/ovik-hub"},
      {"/srv/b\xc3\xa5t", "/srv/b\xc3\xa5t/Saltwhistler/bin/ovik-hub"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program_data ? c.program_data : "(unset)");
    if (c.program_data) {
      setenv("ProgramData", c.program_data, 1);
    } else {
      unsetenv("ProgramData");
    }
    EXPECT_EQ(hub_exe_path().string(), c.path);
  }
}

TEST_F(ProgramData, ExecutableIsPresentWhateverStandsThere) {
  testing_support::TempDir dir;
  setenv("ProgramData", dir.path().c_str(), 1);
  const auto bin = dir / "Saltwhistler/bin";
  EXPECT_FALSE(probe_hub().exe_present);
  std::filesystem::create_directories(bin);
  // The folder alone is not enough; the entry inside it is what counts.
  EXPECT_FALSE(probe_hub().exe_present);
  testing_support::write_file(bin / "ovik-hub", "#!/bin/sh\n");
  EXPECT_TRUE(probe_hub().exe_present);
  std::filesystem::remove(bin / "ovik-hub");
  std::filesystem::create_directory(bin / "ovik-hub");
  EXPECT_TRUE(probe_hub().exe_present) << "a folder by that name counts";
  std::filesystem::remove(bin / "ovik-hub");
  std::filesystem::create_symlink(dir / "nowhere", bin / "ovik-hub");
  EXPECT_FALSE(probe_hub().exe_present) << "a link to nothing has no metadata";
}

TEST(PollLoop, ProbesSendsAndPausesUntilTheReceiverIsGone) {
  auto [sender, receiver] = make_report_channel();
  // Held in an optional so that the pause below can destroy the receiver while the loop is still
  // running.
  std::optional<ReportReceiver> live(std::move(receiver));
  std::vector<std::string> trail;
  int probes = 0;
  std::vector<StatusReport> received;
  poll_loop(
      std::move(sender),
      [&] {
        trail.push_back("probe");
        ++probes;
        // Odd probes report reachable and even ones do not, so a lost or reordered report would
        // show in the comparison.
        return StatusReport{.reachable = probes % 2 == 1};
      },
      [&](std::chrono::seconds pause) {
        // Each pause notes its length and then drains the channel, so the third report is taken
        // out before the receiver is dropped. The fourth probe's send then fails, which gives four
        // probes but only three pauses and three reports.
        trail.push_back("pause " + std::to_string(pause.count()));
        while (auto r = live->try_receive()) received.push_back(*r);
        if (probes == 3) live.reset();
      });
  EXPECT_EQ(trail, (std::vector<std::string>{"probe", "pause 15", "probe", "pause 15", "probe", "pause 15", "probe"}))
      << "the send that fails ends the thread without another pause";
  EXPECT_EQ(received, (std::vector<StatusReport>{{.reachable = true}, {.reachable = false}, {.reachable = true}}));
}

}  // namespace
}  // namespace tray
