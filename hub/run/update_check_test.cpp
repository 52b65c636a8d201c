// The release check against the test build's release host (HTTPS on loopback, a test authority),
// the automatic-update gate with the local hour taken from TZ and an injected clock, and whole
// passes whose install runs against a temporary "binary" (a script answering --version).

#include "hub/run/update_check.hpp"

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "hub/built_in_addresses.hpp"
#include "hub/cloud/cloud_http.hpp"
#include "hub/cloud/release_install_state.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/release_host.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_waits.hpp"

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using namespace std::chrono_literals;
using hub::AutoUpdateFacts;
using testing_support::log_texts;
using testing_support::read_file;
using testing_support::ReleaseHost;
using testing_support::run_to_end;
using testing_support::TempDir;
using testing_support::write_file;

// Whole days of 86,400 s leave 1,800 s of this time, hence 00:30 UTC. The half hour keeps the zone
// cases away from the edge of an hour: UTC-3 gives 03:30, hour 3.
constexpr std::int64_t jan_15_0030_utc_ms = 1'768'437'000'000;
// publish() puts the release files below this path, and a test searches the host's request log for
// it to tell whether an install began to download.
constexpr std::string_view download = "/hub/releases/latest/download";

TEST(ReleaseTag, only_a_hub_tag_with_a_version_gives_that_version_unchanged) {
  struct Case {
    std::string location;
    std::optional<std::string> want;
  };
  // The version comes back as written, so "1.02.3" keeps its zero, and an earlier "/tag/" in the
  // path does not mislead the search. A build suffix after "+" is accepted, while two-part
  // versions and a "-rc1" suffix give none.
  const Case cases[] = {
      {"https://h/o/r/releases/tag/daemon-v0.3.62", "0.3.62"},
      {"https://h/tag/x/releases/tag/daemon-v1.02.3", "1.02.3"},
      {"https://h/releases/tag/daemon-v1.2.3+build.7", "1.2.3+build.7"},
      {"https://h/releases/tag/v0.3.62", std::nullopt},
      {"https://h/releases/tag/app-v0.3.62", std::nullopt},
      {"https://h/releases/tag/daemon-v0.3", std::nullopt},
      {"https://h/releases/tag/daemon-v0.3.62-rc1", std::nullopt},
      {"https://h/releases/latest", std::nullopt},
      {"https://h/releases/tag/", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hub::release_tag_version(c.location), c.want) << c.location;
}

TEST(QuietWindow, holds_the_hours_from_start_to_before_end_also_across_midnight) {
  struct Case {
    unsigned hour, start, end;
    bool inside;
  };
  // With 22 to 3 the window crosses midnight, so 23 and 0 are inside while 3, the excluded end,
  // and 12 are outside. Equal bounds make an empty window. In the last row the end is 24, which is
  // no valid hour, so even hour 2 counts as outside.
  const Case cases[] = {
      {1, 2, 5, false},  {2, 2, 5, true},    {4, 2, 5, true},  {5, 2, 5, false},  {23, 22, 3, true}, {0, 22, 3, true},
      {3, 22, 3, false}, {12, 22, 3, false}, {3, 3, 3, false}, {24, 2, 5, false}, {2, 2, 24, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hub::in_quiet_window(c.hour, c.start, c.end), c.inside) << c.hour << " in " << c.start << ".." << c.end;
  }
}

TEST(AutoUpdateGate, gives_only_the_first_reason_in_order) {
  // Starts with all blocking facts set at once and an hour outside the window. Each case then
  // lifts the reasons that come earlier in the order, so the expected text also proves which
  // reason wins over those still set.
  AutoUpdateFacts all;
  all.auto_update = true;
  all.skip_listed = all.alarm_recent = all.close_unconfirmed = all.watering = all.watch_armed = true;
  all.local_hour = 12;
  struct Case {
    std::function<void(AutoUpdateFacts&)> change;
    std::optional<std::string_view> want;
  };
  // The first two cases change the setting alone: unknown and off both win over everything else
  // that is set.
  const Case cases[] = {
      {[](AutoUpdateFacts& f) { f.auto_update.reset(); },
       "the vessel's automatic-update setting has not reached this hub yet"},
      {[](AutoUpdateFacts& f) { f.auto_update = false; }, "automatic updates are off for this vessel"},
      {[](AutoUpdateFacts&) {}, "this version was rolled back here before"},
      {[](AutoUpdateFacts& f) { f.skip_listed = false; }, "an alarm is active"},
      {[](AutoUpdateFacts& f) { f.skip_listed = f.alarm_recent = false; }, "a valve close is still unconfirmed"},
      {[](AutoUpdateFacts& f) { f.skip_listed = f.alarm_recent = f.close_unconfirmed = false; },
       "a watering cycle is running"},
      {[](AutoUpdateFacts& f) { f.skip_listed = f.alarm_recent = f.close_unconfirmed = f.watering = false; },
       "an anchor watch or security zone is armed"},
      {[](AutoUpdateFacts& f) {
         // Starting from empty facts leaves the local hour unknown. That blocks as well, so a hub
         // without a local time does not install.
         f = AutoUpdateFacts{};
         f.auto_update = true;
       },
       "the hub does not know its local time"},
      {[](AutoUpdateFacts& f) { f = AutoUpdateFacts{true, false, false, false, false, false, 12}; },
       "outside the quiet window"},
      {[](AutoUpdateFacts& f) { f = AutoUpdateFacts{true, false, false, false, false, false, 3}; }, std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // A fresh copy for each case keeps one case's changes out of the next.
    AutoUpdateFacts f = all;
    cases[i].change(f);
    EXPECT_EQ(hub::auto_update_block_reason(f), cases[i].want) << "case " << i;
  }
}

// A context with a fixed clock, and `base` as the folder where update.skip is looked for. The
// automatic-update setting is left to the caller.
std::shared_ptr<hub::HubContext> test_context(const fs::path& base) {
  auto ctx = std::make_shared<hub::HubContext>();
  ctx->state_base = base;
  ctx->wall_now = [] { return jan_15_0030_utc_ms; };
  return ctx;
}

// TZ for the test, restored afterwards.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    // Copied into a string because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    if (const char* old = ::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
  }
  // A variable that was not set before is removed again, not left empty, since an empty TZ has a
  // meaning of its own. tzset then makes the C library take up the restored zone.
  ~ZoneGuard() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(AutoUpdateFacts, are_read_from_the_shared_state_with_the_local_hour_of_the_machine_zone) {
  // 00:30 UTC: POSIX zones east of UTC are written with a minus sign.
  struct Case {
    std::string name;
    const char* zone;
    std::function<void(hub::HubContext&)> setup;
    std::optional<std::string_view> want;
  };
  // Makes a setup with a flood alarm heard `ago` milliseconds before the fixed clock. The second
  // sensor's temperature is as fresh as can be, so the case just over the limit also shows that a
  // reading of another kind does not count as an alarm.
  const auto flood_heard = [](std::int64_t ago) {
    return [ago](hub::HubContext& ctx) {
      ctx.live.unshared().latest_sensor_readings["shelly-1"] = {"flood.alarm", {}, jan_15_0030_utc_ms - ago};
      ctx.live.unshared().latest_sensor_readings["shelly-0"] = {"temperature.measurement", {}, jan_15_0030_utc_ms};
    };
  };
  // The first rows move the hour across both edges of the window: 1 and 5 are outside, 2 to 4
  // inside. Rows with UTC-3 sit at hour 3, so whatever their setup changes decides alone. A flood
  // blocks at exactly 7,200,000 ms, the full hold, and no longer one millisecond later.
  const std::vector<Case> cases = {
      {"hour 1", "UTC-1", {}, "outside the quiet window"},
      {"hour 2", "UTC-2", {}, std::nullopt},
      {"hour 3", "UTC-3", {}, std::nullopt},
      {"hour 4", "UTC-4", {}, std::nullopt},
      {"hour 5", "UTC-5", {}, "outside the quiet window"},
      {"west of UTC", "UTC+22", {}, std::nullopt},  // 02:30 the day before
      {"flood 2 h ago", "UTC-3", flood_heard(7'200'000), "an alarm is active"},
      {"flood just over 2 h ago", "UTC-3", flood_heard(7'200'001), std::nullopt},
      {"close unconfirmed", "UTC-3",
       [](hub::HubContext& ctx) { ctx.close_records.unshared()["v1"] = hub::CloseRecord{}; },
       "a valve close is still unconfirmed"},
      {"watering", "UTC-3",
       [](hub::HubContext& ctx) {
         // Two valves of which one runs: a single running valve is enough to block.
         auto state = hub::new_linktap_state({"10.0.0.9", "gw"}, {"v1", "v2"}, {});
         state.valves.begin()->second.run.phase = hub::RunPhase::running;
         ctx.valve_state.unshared() = std::move(state);
       },
       "a watering cycle is running"},
      {"valves idle", "UTC-3",
       [](hub::HubContext& ctx) {
         // A LinkTap state alone is no reason to wait; the valve has to be in a running phase.
         ctx.valve_state.unshared() = hub::new_linktap_state({"10.0.0.9", "gw"}, {"v1"}, {});
       },
       std::nullopt},
      {"zone armed", "UTC-3",
       [](hub::HubContext& ctx) {
         // Arms the zone and leaves the anchor watch alone, so either of the two has to block
         // without the other.
         hub::AnchorWatchSettings s;
         s.zone_armed = true;
         ctx.live.unshared().position.watch_settings = s;
       },
       "an anchor watch or security zone is armed"},
      {"settings, nothing armed", "UTC-3",
       [](hub::HubContext& ctx) { ctx.live.unshared().position.watch_settings = hub::AnchorWatchSettings{}; },
       std::nullopt},
      {"skip-listed", "UTC-3",
       [](hub::HubContext& ctx) { write_file(ctx.state_base / "update.skip", "0.3.60\n  0.3.62 \r\n"); },
       "this version was rolled back here before"},
      {"skip line commented out", "UTC-3",
       [](hub::HubContext& ctx) { write_file(ctx.state_base / "update.skip", "# 0.3.62\n"); }, std::nullopt},
      {"setting unknown", "UTC-3", [](hub::HubContext& ctx) { ctx.cloud_auto_update.unshared().reset(); },
       "the vessel's automatic-update setting has not reached this hub yet"},
      {"setting off", "UTC-3", [](hub::HubContext& ctx) { ctx.cloud_auto_update.unshared() = false; },
       "automatic updates are off for this vessel"},
  };
  for (const auto& c : cases) {
    // Folder and context are new for each case, so a skip file or a reading cannot leak into the
    // next one.
    TempDir base;
    auto ctx = test_context(base.path());
    // Allowed by default, and set before the setup runs so that the cases about the setting can
    // still override it.
    ctx->cloud_auto_update.unshared() = true;
    if (c.setup) c.setup(*ctx);
    // Has to live until the facts are gathered, because local_hour_of reads the zone during that
    // call.
    ZoneGuard zone(c.zone);
    const auto facts = run_to_end(hub::gather_auto_update_facts(*ctx, "0.3.62", hub::local_hour_of));
    EXPECT_EQ(hub::auto_update_block_reason(facts), c.want) << c.name;
  }
}

TEST(LocalHour, follows_the_zone_and_the_clock) {
  // The guard also undoes the direct setenv further down, as it restores the value found before
  // the test.
  ZoneGuard zone("UTC-3");
  EXPECT_EQ(hub::local_hour_of(jan_15_0030_utc_ms), 3u);
  EXPECT_EQ(hub::local_hour_of(jan_15_0030_utc_ms + 3'600'000), 4u);
  ::setenv("TZ", "UTC+1", 1);
  // UTC+1 lies west of UTC, so 00:30 becomes 23:30 of the day before.
  EXPECT_EQ(hub::local_hour_of(jan_15_0030_utc_ms), 23u);
  // A time before 1970 must be rounded down to whole seconds. Cutting -1 ms off to 0 s would give
  // midnight UTC and so hour 23 in this zone; the second before it gives 22.
  EXPECT_EQ(hub::local_hour_of(-1), 22u);  // 1969-12-31 23:59:59 UTC
}

class ReleaseCheck : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can use the host and the
  // client without checking them again.
  void SetUp() override {
    ASSERT_TRUE(host.ready());
    auto made = hub::make_cloud_http_client(20s, 1 << 20);
    ASSERT_TRUE(made);
    client = std::move(*made);
  }

  // The latest-release page redirects to the tag page of `tag`.
  void latest_is(const std::string& tag) { host.put("/hub/releases/latest.redirect", "/hub/releases/tag/" + tag); }

  // One check; the log lines it wrote.
  std::string check(std::string latest_url = std::string(hub::release_latest_url)) {
    ::testing::internal::CaptureStderr();
    run_to_end(hub::check_latest_release(client, *ctx, "0.3.61", std::move(latest_url)));
    return log_texts(::testing::internal::GetCapturedStderr());
  }
  std::optional<std::string> stored() { return ctx->update_available.unshared(); }

  ReleaseHost host;
  TempDir base;
  // Must stay below `base`: members are initialised in the order they are declared, and this one
  // takes its folder from there.
  std::shared_ptr<hub::HubContext> ctx = test_context(base.path());
  hub::CloudHttpClient client;
};

TEST_F(ReleaseCheck, a_newer_tag_is_announced_once_and_kept_until_an_answer_says_otherwise) {
  latest_is("daemon-v0.3.62");
  EXPECT_EQ(check(), "hub: update available - running 0.3.61, 0.3.62 released\n");
  EXPECT_EQ(stored(), "0.3.62");
  // The answer equals the stored version, and only a change is logged.
  EXPECT_EQ(check(), "");
  EXPECT_EQ(stored(), "0.3.62");

  // No usable tag, or no answer at all: silent, and the stored version stays.
  latest_is("v0.3.63");
  // This tag lacks the hub's "daemon-v" prefix, so its higher number is not taken for a hub
  // release.
  EXPECT_EQ(check(), "");
  host.remove("/hub/releases/latest.redirect");
  EXPECT_EQ(check(), "");
  EXPECT_EQ(check("https://127.0.0.1:1/hub/releases/latest"), "");
  EXPECT_EQ(check("http://127.0.0.1:18472/hub/releases/latest"), "");
  EXPECT_EQ(stored(), "0.3.62");

  latest_is("daemon-v0.3.63");
  EXPECT_EQ(check(), "hub: update available - running 0.3.61, 0.3.63 released\n");
  // The release host now names the running version itself. That is a usable answer, unlike the
  // ones above, so it clears the stored value and is logged once; the check after it changes
  // nothing and stays silent.
  latest_is("daemon-v0.3.61");
  EXPECT_EQ(check(), "hub: now up to date at 0.3.61\n");
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(check(), "");
}

TEST_F(ReleaseCheck, a_version_rolled_back_here_is_not_offered) {
  // Stands for a version stored by an earlier pass, so the check has something to withdraw and
  // logs the change as well.
  ctx->update_available.unshared() = "0.3.62";
  // The spaces and the carriage return around the version must not keep the line from matching.
  write_file(base / "update.skip", "# old ones\n 0.3.62 \r\n");
  latest_is("daemon-v0.3.62");
  EXPECT_EQ(check(),
            "hub: 0.3.62 is available but was rolled back here before - not offering it\n"
            "hub: now up to date at 0.3.61\n");
  EXPECT_EQ(stored(), std::nullopt);
  // With the line commented out the same release is offered again, and announced, because the
  // stored value was cleared before.
  write_file(base / "update.skip", "# 0.3.62\n");
  EXPECT_EQ(check(), "hub: update available - running 0.3.61, 0.3.62 released\n");
}

// A pass whose install goes over a script in a temporary folder, and whose restart is recorded.
asio::awaitable<hub::InstallOutcome> install_over(const hub::CloudHttpClient& client, hub::ReleaseInstallState* state,
                                                  fs::path binary, fs::path base) {
  // The paths are parameters and so live in the coroutine's frame until the install has ended;
  // captures of a coroutine lambda would last only as long as the lambda object. The state and the
  // client are merely pointed to and have to outlive the call.
  auto outcome = co_await hub::install_release_once(*state, client, hub::built_in_release_source(), binary, "0.3.61",
                                                    std::move(base));
  co_return outcome;
}

// The body runs once the coroutine is awaited, so an entry in the list shows that the pass really
// awaited the restart and did not just create it.
asio::awaitable<void> note_restart(std::vector<std::string>* restarts, std::string version) {
  restarts->push_back(std::move(version));
  co_return;
}

class UpdatePass : public ReleaseCheck {
 protected:
  void SetUp() override {
    // Comes first because it makes the host and the client that the rest relies on.
    ReleaseCheck::SetUp();
    fs::create_directories(bin);
    // Known content for the installed program, so that the tests can tell whether it was replaced,
    // kept or moved aside.
    write_file(binary, "the running hub\n");
    ctx->cloud_auto_update.unshared() = true;
    pass.latest_url = std::string(hub::release_latest_url);
    pass.running_version = "0.3.61";
    // A fixed hour inside the window, so these tests do not depend on the machine's zone.
    pass.local_hour = [](std::int64_t) -> std::optional<unsigned> { return 3; };
    // Captures the address of the fixture's state, which is shared by all passes of a test, and
    // copies of the two paths.
    pass.install = [state = &state, binary = binary, base = base.path()](const hub::CloudHttpClient& c) {
      return install_over(c, state, binary, base);
    };
    pass.restart_into = [restarts = &restarts](std::string v) { return note_restart(restarts, std::move(v)); };
    pass.web = hub::built_in_web_channel();
  }

  // The release host serves a "binary" answering `version` as the newest release, signed.
  void publish(const std::string& version) {
    const auto asset = work / "asset";
    // The served program is a script that prints the version whatever its arguments, which is
    // enough to answer --version. The steps below build on each other: the checksum is taken from
    // this file, and the signature from the checksum list.
    write_file(asset, "#!/bin/sh\necho " + version + "\n");
    fs::permissions(asset, fs::perms::owner_all);
    host.put_copy(std::string(download) + "/ovik-hub-linux-x64", asset);
    // The layout of sha256sum: the hex digest, two spaces and the file name, which has to be the
    // name the asset is served under.
    write_file(work / "SHA256SUMS", testing_support::sha256_file_hex(asset) + "  ovik-hub-linux-x64\n");
    // Serves the bytes of the very file that is signed next, so the list and its signature belong
    // together.
    host.put(std::string(download) + "/SHA256SUMS", read_file(work / "SHA256SUMS"));
    host.put(std::string(download) + "/SHA256SUMS.minisig", testing_support::minisign_signature(work / "SHA256SUMS"));
  }

  std::string run_pass() {
    ::testing::internal::CaptureStderr();
    // Without the web refresh the pass ends after the gate and a possible install, and the log
    // holds the lines of those steps alone. It also has no web client to fail on, hence the
    // expected true.
    const bool go_on = run_to_end(hub::update_check_pass(*ctx, client, pass, false));
    EXPECT_TRUE(go_on);
    return log_texts(::testing::internal::GetCapturedStderr());
  }

  hub::UpdateCheck pass;
  hub::ReleaseInstallState state;
  std::vector<std::string> restarts;
  TempDir dir, work;
  // Both paths are built from `dir` and depend on being declared after it.
  fs::path bin = dir / "bin";
  fs::path binary = bin / "ovik-hub";
};

TEST_F(UpdatePass, installs_by_itself_in_the_quiet_window_with_nothing_armed_or_running) {
  latest_is("daemon-v0.3.62");
  publish("0.3.62");
  EXPECT_EQ(run_pass(),
            "hub: update available - running 0.3.61, 0.3.62 released\n"
            "hub: installing 0.3.62 automatically (quiet window, nothing armed or running)\n"
            "hub: installed 0.3.62 automatically; restarting into it\n");
  EXPECT_EQ(restarts, std::vector<std::string>{"0.3.62"});
  // The program at the old path is now the served one, and the content it replaced is kept beside
  // it as ovik-hub.prev.
  EXPECT_EQ(read_file(binary), "#!/bin/sh\necho 0.3.62\n");
  EXPECT_EQ(read_file(bin / "ovik-hub.prev"), "the running hub\n");
}

TEST_F(UpdatePass, a_blocked_gate_installs_nothing) {
  latest_is("daemon-v0.3.62");
  publish("0.3.62");
  // Two reasons hold at once. The first pass names only the unknown setting; once that is given,
  // the second names the valve close. The second pass does not repeat the announcement, as the
  // version is already stored.
  ctx->cloud_auto_update.unshared().reset();
  ctx->close_records.unshared()["v1"] = hub::CloseRecord{};
  EXPECT_EQ(run_pass(),
            "hub: update available - running 0.3.61, 0.3.62 released\n"
            "hub: not installing 0.3.62 - the vessel's automatic-update setting has not reached this hub yet\n");
  ctx->cloud_auto_update.unshared() = true;
  EXPECT_EQ(run_pass(), "hub: not installing 0.3.62 - a valve close is still unconfirmed\n");
  EXPECT_TRUE(restarts.empty());
  EXPECT_EQ(read_file(binary), "the running hub\n");
  // The gate comes before the install, so a blocked pass must not ask for a single release file.
  EXPECT_EQ(host.requests().find(download), std::string::npos) << host.requests();
}

TEST_F(UpdatePass, never_installs_a_rolled_back_version_the_release_location_serves_as_newest) {
  // The check cannot be made this pass: the version an earlier pass stored is judged, and the
  // release location serves an older one that was rolled back here.
  ctx->update_available.unshared() = "0.3.63";
  // The check gets no answer here, so the stored 0.3.63 stays and is what the gate judges.
  pass.latest_url = "https://127.0.0.1:1/hub/releases/latest";
  // The gate lets 0.3.63 through because only 0.3.62 is listed. The install then meets 0.3.62,
  // which is newer than the running 0.3.61, and has to consult the list again for the version it
  // actually found.
  write_file(base / "update.skip", "0.3.62\n");
  publish("0.3.62");
  EXPECT_EQ(run_pass(),
            "hub: installing 0.3.63 automatically (quiet window, nothing armed or running)\n"
            "hub: automatic update failed: 0.3.62 was rolled back here before - it is not installed again\n");
  EXPECT_TRUE(restarts.empty());
  EXPECT_EQ(read_file(binary), "the running hub\n");
  // The refusal leaves neither a new program waiting nor a previous one set aside.
  EXPECT_FALSE(fs::exists(bin / "ovik-hub.new"));
  EXPECT_FALSE(fs::exists(bin / "ovik-hub.prev"));
}

TEST_F(UpdatePass, an_install_that_finds_nothing_newer_says_so) {
  ctx->update_available.unshared() = "0.3.62";
  pass.latest_url = "https://127.0.0.1:1/hub/releases/latest";
  // The gate passes on the stored 0.3.62, but the location serves the version already running. The
  // install ends without a change, and there must be no restart.
  publish("0.3.61");
  EXPECT_EQ(run_pass(),
            "hub: installing 0.3.62 automatically (quiet window, nothing armed or running)\n"
            "hub: automatic update found nothing to install after all\n");
  EXPECT_TRUE(restarts.empty());
}

}  // namespace
