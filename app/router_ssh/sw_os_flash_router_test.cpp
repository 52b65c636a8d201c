// The flash's steps on a fake router, with the firmware's sysupgrade faked (it never flashes) and
// a small stand-in for the hand-off reader that packs the archive the flash checks.

#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/router_ssh/sw_os_flash.hpp"
#include "common/sha256.hpp"
#include "testing/fake_ssh_router.hpp"
#include "testing/router_ssh_test_bed.hpp"

namespace app::router_ssh {
namespace sw_os_flash_router_test {
namespace {

using common::sha256_hex;
using testing_support::fake_router_program;
using testing_support::FakeSshRouter;
using testing_support::FakeSshRouterOptions;
using testing_support::RouterSshTestBed;

// Keeps to what the flash relies on: it is read from standard input by `sh -s`, takes the role
// from the environment and packs whatever configuration lies in /etc at that moment, which is how
// the staged one gets into the archive. Packing `etc` from inside the folder gives names such as
// "etc/ovik-hub-lite.conf" without "./", as the archive check matches that whole line. The blanks
// before "carried" let the tests see that the summary is trimmed.
const std::string stand_in_reader =
    "#!/bin/sh\n"
    "set -e\n"
    "rm -rf /tmp/sw-handoff /tmp/sw-handoff.tgz\n"
    "mkdir -p /tmp/sw-handoff/etc/sw\n"
    "echo \"{\\\"uplink\\\":\\\"${UPLINK_ROLE:-}\\\"}\" > /tmp/sw-handoff/etc/sw/site.json\n"
    "if [ -f /etc/ovik-hub-lite.conf ]; then cp /etc/ovik-hub-lite.conf /tmp/sw-handoff/etc/; fi\n"
    "cd /tmp/sw-handoff && tar czf /tmp/sw-handoff.tgz etc\n"
    "echo \"  carried: site ${UPLINK_ROLE:-none}\"\n";

// The MGMT_KEY line is only in the old text, so finding it in the archive after the new lines
// proves that staging merged the two.
const std::string old_conf = "DEVICE_TOKEN=\"old\"\nMGMT_KEY=mk-1\n";
const std::string new_conf = "DEVICE_TOKEN=\"new-token\"\nHUB_NAME=Sea Otter\n";

// The length matters to the memory case below: three times 4096 is 12288, exactly the 12 kB that
// its router reports. Change one only together with the other.
std::string test_image() {
  std::string image;
  for (int i = 0; i < 4096; ++i) image.push_back(static_cast<char>(i * 13 & 0xff));
  return image;
}

FakeSshRouterOptions stock_router() {
  FakeSshRouterOptions options;
  options.files = {{"/tmp/sysinfo/board_name", "glinet,gl-mt3000\n"}, {"/etc/ovik-hub-lite.conf", old_conf}};
  options.executables = {{"/sbin/sysupgrade", fake_router_program("sysupgrade")}};
  return options;
}

// Leaves the image address, the reader's digest and the port unset: `flash_on_router` starts after
// the input checks and the download, and the fake router listens on the default port 22. The
// digest and size come from the same image that `flash` hands over.
FlashInputs flash_inputs(const FakeSshRouter& router, bool dry_run) {
  FlashInputs inputs;
  inputs.host = router.address();
  inputs.password = router.password();
  inputs.board = "glinet,gl-mt3000";
  inputs.sha256 = sha256_hex(test_image());
  inputs.size = test_image().size();
  inputs.uplink_role = "wan";
  inputs.hub_lite_config = new_conf;
  inputs.dry_run = dry_run;
  return inputs;
}

// Passes the reader's command, the reader and the image directly, in place of what the checks and
// the download would have produced, and runs the coroutine to its end.
std::expected<std::string, std::string> flash(RouterSshTestBed& bed, const FlashInputs& inputs) {
  return bed.run(flash_on_router(bed.context(), inputs, "UPLINK_ROLE=wan sh -s", stand_in_reader, test_image()));
}

// "end\n" alone means that no image, archive or upgrade log exists; an empty text would mean that
// the shell command itself did not run.
std::string leftovers(FakeSshRouter& router) {
  return router.shell("ls /tmp/sw-os.bin /tmp/sw-handoff.tgz /tmp/sysupgrade.log 2>/dev/null; echo end");
}

// The archive is made and the image uploaded here as on a real flash, so the empty listing shows
// that they were removed again, and the absent log that no upgrade was started.
TEST(FlashOnRouter, ADryRunRehearsesAndLeavesNothingBehind) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  FakeSshRouter router(stock_router());
  RouterSshTestBed bed;
  auto inputs = flash_inputs(router, true);
  inputs.hub_lite_config = "";  // not used on a dry run
  EXPECT_EQ(flash(bed, inputs).value(), "SW_DRY_RUN_OK\ncarried: site wan");
  EXPECT_EQ(leftovers(router), "end\n");
  EXPECT_EQ(router.router_file("/etc/ovik-hub-lite.conf"), old_conf);
  // The router keeps its recorded key: it was not flashed.
  EXPECT_TRUE(nlohmann::json::parse(testing_support::read_file(bed.host_keys_file())).contains("127.0.0.2:22"));
}

TEST(FlashOnRouter, ARealFlashStartsDetachedWithTheStagedConfigurationInTheArchive) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  FakeSshRouter router(stock_router());
  RouterSshTestBed bed;
  EXPECT_EQ(flash(bed, flash_inputs(router, false)).value(), "SW_FLASH_STARTED\ncarried: site wan");
  // The router's own configuration is back in place; the staged one travels in the archive.
  EXPECT_EQ(router.router_file("/etc/ovik-hub-lite.conf"), old_conf);
  std::string log;
  // The upgrade starts detached after a two-second sleep, so the log appears some time after the
  // answer. The loop gives it about 20 seconds (200 waits of 100 ms) and ends early once there is
  // text.
  for (int i = 0; i < 200 && log.empty(); ++i) {
    log = router.shell("cat /tmp/sysupgrade.log 2>/dev/null");
    if (log.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(log, "-f /tmp/sw-handoff.tgz /tmp/sw-os.bin\n");
  // Read from the copy of the archive that the fake sysupgrade keeps. The router's own file is
  // back by then, so only the archive can show what was staged.
  EXPECT_EQ(router.shell("tar xzOf /tmp/sysupgrade-archive.tgz etc/ovik-hub-lite.conf"), new_conf + "MGMT_KEY=mk-1\n");
  EXPECT_EQ(router.shell("sha256sum < /tmp/sysupgrade-image.bin"), sha256_hex(test_image()) + "  -\n");
  // The new system starts with the router's own host key, so the entry stays; whatever else
  // answers at the address meanwhile, with a key of its own, is refused before the password.
  const std::string recorded = testing_support::read_file(bed.host_keys_file());
  EXPECT_TRUE(nlohmann::json::parse(recorded).contains("127.0.0.2:22"));
  // Comes back at the same address with a new host key, standing for another device that answers
  // there during the upgrade.
  router.restart(/*keep_host_key=*/false);
  const auto impostor = bed.run_command(router.address(), router.password(), "echo signed in");
  ASSERT_FALSE(impostor) << *impostor;
  EXPECT_TRUE(impostor.error().starts_with("Could not open an SSH connection to 127.0.0.2: the router's host key"))
      << impostor.error();
  // The refusal must not replace or drop the recorded key, or the next connection would accept the
  // other device.
  EXPECT_EQ(testing_support::read_file(bed.host_keys_file()), recorded);
}

// The start goes out and the connection is lost before the router's confirmation comes back:
// the upgrade may well be running, and the sentence says to wait.
TEST(FlashOnRouter, AStartSentButNotConfirmedSaysTheRouterMayBeUpgrading) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  auto options = stock_router();
  // `ForceCommand` makes the SSH server run this program for every command and pass the requested
  // one in SSH_ORIGINAL_COMMAND.
  options.sshd_options = {"ForceCommand /usr/local/sbin/drop-after-start"};
  // Returns at once, so the detached upgrade does not wait its two seconds.
  options.tools["sleep"] = "#!/bin/ash\nexit 0\n";
  // Only the start command ends in "; echo SW_FLASH_STARTED". The script runs it with that ending
  // cut off, so the upgrade is launched, then kills its parent, the server process of this
  // session, so the confirmation cannot come back. Other commands run unchanged, which lets the
  // earlier steps succeed. If the start command's ending changes, this pattern has to change with
  // it.
  options.tools["drop-after-start"] =
      "#!/bin/ash\n"
      "case \"$SSH_ORIGINAL_COMMAND\" in\n"
      "*'; echo SW_FLASH_STARTED') ash -c \"${SSH_ORIGINAL_COMMAND%; echo SW_FLASH_STARTED}\"; kill -9 $PPID ;;\n"
      "*) exec ash -c \"$SSH_ORIGINAL_COMMAND\" ;;\n"
      "esac\n";
  FakeSshRouter router(options);
  RouterSshTestBed bed;
  EXPECT_EQ(flash(bed, flash_inputs(router, false)).error(),
            "The router did not confirm the flash started, but it may be upgrading now — leave it powered on and wait "
            "five minutes before you try again.");
  std::string log;
  for (int i = 0; i < 200 && log.empty(); ++i) {
    log = router.shell("cat /tmp/sysupgrade.log 2>/dev/null");
    if (log.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Proves that the upgrade was really running when the sentence was given, so its "may be
  // upgrading" is not an empty warning.
  EXPECT_EQ(log, "-f /tmp/sw-handoff.tgz /tmp/sw-os.bin\n");
}

// Each case stops the flash at a different step or for a different cause, some before the upload
// and some after it, and the router must look the same after all of them.
TEST(FlashOnRouter, RefusalsOnTheRouterLeaveNoImageOrArchive) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  struct Case {
    const char* what;
    std::function<void(FakeSshRouterOptions&)> change;
    std::string sentence;
  };
  // Memory must be more than three times the image: 12 kB times 1024 is 12288, equal to 3 * 4096,
  // and is refused. A checksum tool that prints nothing counts as a damaged upload. The two lines
  // of the firmware's message are joined with a blank in the sentence. The failing `cp` stops the
  // flash while the configuration is being staged.
  const Case cases[] = {
      {"another board", [](FakeSshRouterOptions& o) { o.files["/tmp/sysinfo/board_name"] = "glinet,gl-ar750\n"; },
       "This router reports board 'glinet,gl-ar750', not 'glinet,gl-mt3000' — nothing was changed on it."},
      {"exactly three times the image in memory",
       [](FakeSshRouterOptions& o) { o.meminfo = "MemTotal:      1000 kB\nMemAvailable:      12 kB\n"; },
       "The router does not have enough free memory to hold the image — reboot it and try again. Nothing was "
       "changed on it."},
      {"no checksum tool", [](FakeSshRouterOptions& o) { o.tools["sha256sum"] = "#!/bin/ash\nexit 127\n"; },
       "The image did not arrive on the router intact — nothing was flashed."},
      {"no checksum program at all",
       [](FakeSshRouterOptions& o) {
         o.without_tools.push_back("sha256sum");
         o.whiteouts.push_back("/usr/bin/sha256sum");
       },
       "The image did not arrive on the router intact — nothing was flashed."},
      {"the firmware refuses the image",
       [](FakeSshRouterOptions& o) {
         o.files["/tmp/sysupgrade-test.out"] =
             "Device glinet,gl-mt3000 not supported by this image\n"
             "Image check failed.\n";
         o.files["/tmp/sysupgrade-test.exit"] = "1\n";
       },
       "The router's firmware rejected the image for this hardware: Device glinet,gl-mt3000 not supported by this "
       "image Image check failed. — nothing was flashed."},
      {"a backup that cannot be made",
       [](FakeSshRouterOptions& o) { o.tools["cp"] = "#!/bin/ash\necho 'cp: No space left on device' >&2\nexit 1\n"; },
       "The router's cloud key could not be written for the handoff — nothing was flashed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto options = stock_router();
    c.change(options);
    // Started after the change, since the options describe the router it is built from.
    FakeSshRouter router(options);
    RouterSshTestBed bed;
    EXPECT_EQ(flash(bed, flash_inputs(router, false)).error(), c.sentence);
    // Also shows that the start was never sent, as the listing would then name the upgrade's log.
    EXPECT_EQ(leftovers(router), "end\n");
    // Matters most for refusals after staging, when the router's file had been replaced for the
    // reader and must be back although the flash failed.
    EXPECT_EQ(router.router_file("/etc/ovik-hub-lite.conf"), old_conf);
  }
}

}  // namespace
}  // namespace sw_os_flash_router_test
}  // namespace app::router_ssh
