// Installation and removal end to end: the release from a loopback HTTPS host signed by the test
// key, the real privileged helper (run directly: the tests run as root), the stand-in systemd
// reading the unit folder below the private install root.

#include "app/native/hub_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/native/built_in_settings.hpp"
#include "app/native/hub_admin.hpp"
#include "app/native/hub_paths.hpp"
#include "app/native/hub_service.hpp"
#include "common/sha256.hpp"
#include "common/systemd_manager.hpp"
#include "testing/release_host.hpp"
#include "testing/systemd_stand_in.hpp"
#include "testing/test_install_root.hpp"

namespace app::native {

using common::hub_unit;
using common::sha256_hex;
using common::SystemdManager;
using common::UnitState;

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

constexpr std::string_view installed_text = "The latest hub is installed and its background service registered.";
// The two programs differ in their bytes, so reading the installed file back tells which one is in
// place.
const std::string new_program = "#!/bin/sh\necho 9.9.9\n";
const std::string old_program = "#!/bin/sh\necho 0.0.1\n";

bool systemd_answers() {
  const auto systemd = SystemdManager::connect(false);
  return systemd && systemd->unit_state("probe.service").has_value();
}

// The release location's path on the host, as the built-in address names it.
std::string release_path(std::string_view name) {
  const std::string base(hub_release_base);
  return base.substr(base.find('/', std::string("https://").size())) + "/" + std::string(name);
}

struct HubInstallTest : ::testing::Test {
  HubPaths paths = hub_paths();
  testing_support::ReleaseHost host;
  testing_support::SystemdStandIn bus;
  testing_support::TempDir work;

  void SetUp() override {
    // Has to stay ahead of the remove_all calls: they delete the program data and the whole unit
    // folder below the install root, which on a root that is not private would be the machine's
    // own.
    if (!testing_support::install_root_is_private(hub_install_root())) GTEST_SKIP() << "no private install root";
    ASSERT_TRUE(host.ready());
    fs::remove_all(paths.program_data);
    fs::remove_all(paths.unit_dir);
    fs::create_directories(paths.unit_dir);
  }

  // `extra` is a run of JSON members without braces, appended after unit_dir, such as "refuse":
  // "Access denied". It is separate from SetUp so that a test can put unit files in place first,
  // or run with no systemd at all.
  void start_systemd(const std::string& extra = "") {
    const std::string parameters =
        R"({"unit_dir": ")" + paths.unit_dir.string() + "\"" + (extra.empty() ? "" : ", " + extra) + "}";
    ASSERT_TRUE(bus.start(parameters, systemd_answers)) << bus.stderr_text();
  }

  // Publishes `program` with a checksum list (naming `listed_digest`, or the program's own) signed
  // by `key` (the test updater key when empty).
  void publish(const std::string& program, std::string listed_digest = "", const fs::path& key = {}) {
    // A digest passed in stays as it is, which lets a test publish a correctly signed list that
    // does not match the program.
    if (listed_digest.empty()) listed_digest = sha256_hex(program);
    // The second entry belongs to another platform and has a different digest, so an install
    // succeeds only if the lookup goes by file name.
    const std::string list = listed_digest + "  " + std::string(hub_release_asset) + "\n" + sha256_hex("other") +
                             "  ovik-hub-windows-x64.exe\n";
    publish_list(list, key);
    host.put(release_path(hub_release_asset), program);
  }
  void publish_list(const std::string& list, const fs::path& key = {}) {
    // The signing helper reads a file, so the list is written to the scratch folder as well; the
    // host serves the same bytes, which the signature depends on.
    write_file(work / "SHA256SUMS", list);
    host.put(release_path("SHA256SUMS"), list);
    host.put(release_path("SHA256SUMS.minisig"),
             key.empty() ? testing_support::minisign_signature(work / "SHA256SUMS")
                         : testing_support::minisign_signature(work / "SHA256SUMS", false, key));
  }

  // An earlier installation: its program, its unit (running, with the computer).
  void put_previous_install(bool with_unit = true) {
    // `with_unit` false leaves a program without a registered unit.
    fs::create_directories(paths.bin);
    write_file(paths.program, old_program);
    fs::permissions(paths.program, fs::perms(0755));
    // This text differs from what hub_unit_text writes, so a test can tell a unit that was kept or
    // put back from a new one.
    if (with_unit) write_file(paths.unit_file, "[Service]\nExecStart=/old/hub --service\n");
  }

  // Asks over a new connection at every call. A failed query becomes a state holding "error" and
  // the message, so the expectation fails with a reason instead of reading an empty result.
  UnitState unit(std::string_view name) {
    const auto state = SystemdManager::connect(false)->unit_state(name);
    return state ? *state : UnitState{"error", state.error()};
  }
  // "none" stands for a failed query, which keeps it apart from "enabled".
  std::string file_state(std::string_view name) {
    const auto state = SystemdManager::connect(false)->unit_file_state(name);
    return state ? *state : "none";
  }
  // What the bin folder holds, besides the program: nothing after any install.
  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    // A bin folder that does not exist has no leftovers; iterating over it would throw.
    if (!fs::exists(paths.bin)) return names;
    for (const auto& e : fs::directory_iterator(paths.bin)) {
      // Names are collected rather than counted, so the download and the kept previous program
      // would both show up here if an install left them.
      if (e.path() != paths.program) names.push_back(e.path().filename().string());
    }
    return names;
  }
  bool program_requested() {
    // The closing newline keeps a longer path that begins the same way from matching.
    return host.requests().find("GET " + release_path(hub_release_asset) + "\n") != std::string::npos;
  }
};

// Begins with an old program but no hub unit, and with the legacy unit running, so one install has
// to replace a file, create a unit and retire another.
TEST_F(HubInstallTest, AGoodReleaseReplacesTheProgramAndRegistersTheUnitWithTheComputer) {
  put_previous_install(false);
  write_file(paths.legacy_unit_file, "[Service]\nExecStart=/legacy/hub\n");
  start_systemd();
  // Started beforehand so that the later "inactive" comes from the install stopping it, not from a
  // unit that never ran.
  ASSERT_TRUE(SystemdManager::connect(false)->start(legacy_hub_unit));
  publish(new_program);

  EXPECT_EQ(install_hub(built_in_release_source()), installed_text);
  EXPECT_EQ(read_file(paths.program), new_program);
  // The mask drops the bits outside fs::perms::all, leaving the permission bits to compare.
  EXPECT_EQ(fs::status(paths.program).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(read_file(paths.unit_file), hub_unit_text(paths.program));
  EXPECT_NE(read_file(paths.unit_file).find("ExecStart=" + paths.program.string() + " --service\n"), std::string::npos);
  // The judge of a release on probation is run from beside the installed program too.
  EXPECT_NE(read_file(paths.unit_file).find("ExecStopPost=-" + paths.program.string() + ".judge --judge-probation\n"),
            std::string::npos)
      << read_file(paths.unit_file);
  EXPECT_NE(read_file(paths.unit_file).find("Type=notify"), std::string::npos) << "the hub's own unit";
  EXPECT_EQ(unit(hub_unit).load_state, "loaded");
  EXPECT_EQ(unit(hub_unit).active_state, "inactive") << "installed, not started";
  EXPECT_EQ(file_state(hub_unit), "enabled");
  EXPECT_FALSE(fs::exists(paths.legacy_unit_file)) << "the legacy unit goes";
  EXPECT_EQ(unit(legacy_hub_unit).active_state, "inactive");
  EXPECT_TRUE(leftovers().empty());
}

// The list and digest are correct and the signature is well made, but by a key other than the
// updater's. That the program was never requested shows the signature is judged before the large
// download.
TEST_F(HubInstallTest, AChecksumListSignedByAnotherKeyChangesNothing) {
  put_previous_install();
  start_systemd();
  publish(new_program, "", testing_support::make_minisign_key(work.path(), "other"));
  const auto outcome = install_hub(built_in_release_source());
  ASSERT_FALSE(outcome);
  // The rest of the message is verify_checksum_list's own wording, so the comparison stops at the
  // prefix.
  EXPECT_TRUE(outcome.error().starts_with("Could not install the hub: the release's checksums are not trusted: "))
      << outcome.error();
  EXPECT_EQ(read_file(paths.program), old_program);
  EXPECT_FALSE(program_requested()) << host.requests();
  EXPECT_EQ(bus.calls().find("StopUnit"), std::string::npos);
}

// Both entries carry the program's real digest under other names, so the name alone decides: the
// lookup must not settle for a similar one.
TEST_F(HubInstallTest, AListWithoutThisPlatformsProgramStopsBeforeAnyDownload) {
  put_previous_install();
  start_systemd();
  publish_list(sha256_hex(new_program) + "  ovik-hub-windows-x64.exe\n" + sha256_hex(new_program) +
               "  ovik-hub-linux-x64.sig\n");
  EXPECT_EQ(install_hub(built_in_release_source()).error(),
            "Could not install the hub: SHA256SUMS has no entry for " + std::string(hub_release_asset));
  EXPECT_FALSE(program_requested());
  EXPECT_EQ(read_file(paths.program), old_program);
}

// The signature is valid here, so the run gets as far as the download and stops at the digest
// comparison in install_hub. The helper is not started, hence no StopUnit call.
TEST_F(HubInstallTest, ADownloadWhoseDigestDiffersLeavesNothingBehind) {
  put_previous_install();
  start_systemd();
  publish(new_program, sha256_hex("something else"));
  EXPECT_EQ(install_hub(built_in_release_source()).error(),
            "Could not install the hub: hub download does not match its release checksums: " + sha256_hex(new_program));
  EXPECT_EQ(read_file(paths.program), old_program);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(bus.calls().find("StopUnit"), std::string::npos) << "no service was touched";
}

// Nothing is published, so the host has none of the three files; the list is named because it is
// fetched first.
TEST_F(HubInstallTest, AMissingReleaseFileNamesIt) {
  start_systemd();
  EXPECT_EQ(install_hub(built_in_release_source()).error(),
            "Could not install the hub: could not fetch SHA256SUMS: HTTP 404");
}

// Calls the helper without install_hub, whose own digest check would stop the mismatch earlier.
// The digest is checked before services are stopped, so a refusal leaves the bus without a
// StopUnit call.
TEST_F(HubInstallTest, TheHelperRefusesAProgramThatChangedAfterTheAppsCheck) {
  put_previous_install();
  start_systemd();
  // The app checked one program; the helper is handed another.
  write_file(work / "changed", new_program + "# changed\n");
  // The shell's part is to open the file as standard input: $0 is the helper, $1 the digest and $2
  // the file. With exec the helper takes the shell's place, so the exit code and error text are
  // its own.
  testing_support::ChildProcess helper(
      "/bin/sh", {{"-c", R"(exec "$0" install "$1" < "$2")", std::string(hub_admin_program()), sha256_hex(new_program),
                   (work / "changed").string()},
                  {}});
  EXPECT_EQ(helper.wait_exit(std::chrono::seconds(120)), 1);
  EXPECT_EQ(helper.stderr_text(), "the hub program changed after it was checked: its digest is " +
                                      sha256_hex(new_program + "# changed\n") + ", not " + sha256_hex(new_program) +
                                      "\n");
  EXPECT_EQ(read_file(paths.program), old_program);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(bus.calls().find("StopUnit"), std::string::npos);
}

// EnableUnitFiles is refused, a call that comes after the program is swapped and the unit written,
// so the whole way back is exercised. Both units run beforehand because the helper starts again
// just what it found running.
TEST_F(HubInstallTest, AFailureAfterTheSwapPutsTheProgramAndUnitBackAndStartsWhatRan) {
  put_previous_install();
  write_file(paths.legacy_unit_file, "[Service]\nExecStart=/legacy/hub\n");
  start_systemd(R"("refuse": "Access denied", "refuse_methods": ["EnableUnitFiles"])");
  // Read before the install, as the file is rewritten and then put back during it.
  const std::string old_unit = read_file(paths.unit_file);
  ASSERT_TRUE(SystemdManager::connect(false)->start(hub_unit));
  ASSERT_TRUE(SystemdManager::connect(false)->start(legacy_hub_unit));
  publish(new_program);

  EXPECT_EQ(install_hub(built_in_release_source()).error(), "Could not install the hub: Access denied");
  EXPECT_EQ(read_file(paths.program), old_program);
  EXPECT_EQ(read_file(paths.unit_file), old_unit);
  EXPECT_TRUE(fs::exists(paths.legacy_unit_file));
  EXPECT_EQ(unit(hub_unit).active_state, "active") << "started again";
  EXPECT_EQ(unit(legacy_hub_unit).active_state, "active") << "started again";
  EXPECT_TRUE(leftovers().empty());
}

// start_systemd is left out on purpose. The release itself is good and passes the app's checks, so
// the failure comes from the helper, before it moves the program. Its wording is not pinned beyond
// the prefix.
TEST_F(HubInstallTest, WithoutSystemdNothingIsReplaced) {
  put_previous_install();
  publish(new_program);
  const auto outcome = install_hub(built_in_release_source());
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().starts_with("Could not install the hub: ")) << outcome.error();
  EXPECT_EQ(read_file(paths.program), old_program);
  EXPECT_TRUE(leftovers().empty());
}

// The page under web shares program_data with the product folder, so it would vanish if removal
// took the parent folder instead.
TEST_F(HubInstallTest, RemovalStopsAndRemovesBothUnitsAndTheProductFolderOnly) {
  put_previous_install();
  write_file(paths.product / "hub.json", "{}");
  write_file(paths.legacy_unit_file, "[Service]\nExecStart=/legacy/hub\n");
  const fs::path web = paths.program_data / "web/current/index.html";  // beside the product folder
  fs::create_directories(web.parent_path());
  write_file(web, "<html>");
  start_systemd();
  ASSERT_TRUE(SystemdManager::connect(false)->start(hub_unit));
  ASSERT_TRUE(SystemdManager::connect(false)->start(legacy_hub_unit));

  EXPECT_EQ(remove_hub_service(), "Hub service stopped and removed.");
  EXPECT_FALSE(fs::exists(paths.product));
  EXPECT_FALSE(fs::exists(paths.unit_file));
  EXPECT_FALSE(fs::exists(paths.legacy_unit_file));
  EXPECT_TRUE(fs::exists(web));
  EXPECT_EQ(unit(hub_unit).load_state, "not-found");
  EXPECT_EQ(unit(legacy_hub_unit).load_state, "not-found");
  const auto calls = bus.calls();
  // The hub's own unit is stopped before the legacy one.
  EXPECT_LT(calls.find("StopUnit \"SaltwhistlerHub.service\""), calls.find("StopUnit \"MarrowfenHub.service\""));

  // Removal can be repeated: absent units and a missing folder count as removed.
  EXPECT_EQ(remove_hub_service(), "Hub service stopped and removed.") << "with nothing left to remove";
}

// Exit code 1 is a verb that was understood but failed, with a reason on standard error; 2 is a
// command line that does not fit, including a surplus argument. The 64 capital letters have the
// right length and are hex digits, so their case is what gets them refused.
TEST_F(HubInstallTest, TheHelperTakesItsFixedVerbsOnly) {
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  } cases[] = {
      {{"install", "not-a-digest"}, 1, "the digest is not 64 lower-case hex digits\n"},
      {{"install", std::string(64, 'A')}, 1, "the digest is not 64 lower-case hex digits\n"},
      {{"install"}, 2, ""},
      {{"remove", "/etc"}, 2, ""},
      {{"uninstall"}, 2, ""},
      {{}, 2, ""},
  };
  for (const auto& c : cases) {
    testing_support::ChildProcess helper(std::string(hub_admin_program()), {c.args, {}});
    EXPECT_EQ(helper.wait_exit(std::chrono::seconds(60)), c.exit_code);
    // An empty `err` means the text is not compared, not that the helper must stay silent.
    if (!c.err.empty()) {
      EXPECT_EQ(helper.stderr_text(), c.err);
    }
  }
}

}  // namespace
}  // namespace app::native
