// The flash command from its arguments to the router: the test build's release prefix names the
// loopback release host (testing/fake_release_host.py, HTTPS with a test authority), the router is
// a fake one on a stock firmware's configuration, the built-in hand-off reader runs on it, and its
// sysupgrade is faked (it records and never flashes).

#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/router_ssh/handoff_reader.hpp"
#include "app/router_ssh/sw_os_flash.hpp"
#include "common/sha256.hpp"
#include "testing/fake_ssh_router.hpp"
#include "testing/release_host.hpp"
#include "testing/router_ssh_test_bed.hpp"
#include "testing/test_waits.hpp"

namespace app::router_ssh {
namespace {

using common::sha256_hex;
using json = nlohmann::json;
using testing_support::fake_router_program;
using testing_support::FakeSshRouter;
using testing_support::FakeSshRouterOptions;
using testing_support::ReleaseHost;
using testing_support::RouterSshTestBed;

// `substr(11)` on this path drops the eleven characters of "/router-os/", leaving
// "2.0.1/sw-os-glinet_gl-mt3000.bin" to append to the release prefix, which already ends in that
// folder. Keep the leading folder as it is, or the addresses built below point elsewhere.
const std::string image_path = "/router-os/2.0.1/sw-os-glinet_gl-mt3000.bin";
// Holds a MGMT_KEY line that `new_conf` lacks. The real flash must carry that line over while the
// device token changes, so the two texts have to differ in just this way.
const std::string old_conf = "DEVICE_TOKEN=\"old-token\"\nMGMT_KEY=mk-1\n";
const std::string new_conf = "DEVICE_TOKEN=\"new-token\"\nHUB_NAME=Sea Otter\n";

// The same bytes come out on each run, so the digest and size in the arguments match what the host
// serves. The `i / 13` term shifts the pattern so that it does not repeat every 256 bytes; for i =
// 13 the byte is 91 + 1 = 92. Zero bytes occur, so the image must be handled by its length.
std::string test_image() {
  std::string image;
  for (int i = 0; i < 150000; ++i) image.push_back(static_cast<char>((i * 7 + i / 13) & 0xff));
  return image;
}

// Gives the built-in reader the files it gathers settings from. The answers expected below repeat
// the address, netmask, network name and encryption written here, so a change here changes those
// too.
FakeSshRouterOptions stock_router() {
  FakeSshRouterOptions options;
  options.files = {
      {"/tmp/sysinfo/board_name", "glinet,gl-mt3000\n"},
      {"/etc/glversion", "4.5.16\n"},
      {"/etc/ovik-hub-lite.conf", old_conf},
      {"/etc/config/network",
       "config interface 'lan'\n\toption ipaddr '192.168.8.1'\n\toption netmask '255.255.255.0'\n"},
      {"/etc/config/wireless",
       "config wifi-device 'radio0'\n\toption band '2g'\n\toption country 'NZ'\n"
       "config wifi-iface 'default_radio0'\n\toption device 'radio0'\n\toption mode 'ap'\n\toption network 'lan'\n"
       "\toption ssid 'Sea Otter'\n\toption encryption 'psk2'\n\toption key 'wifi-secret'\n"},
  };
  // Takes the place of the firmware's own program at its usual path, so the flash's unchanged
  // commands reach the fake.
  options.executables = {{"/sbin/sysupgrade", fake_router_program("sysupgrade")}};
  return options;
}

// The host, the bed and the image belong to the fixture, so each test starts with new ones and
// sees just its own downloads in `requests()`.
class SwOsFlashCommand : public ::testing::Test {
 protected:
  // A skip in `SetUp` also skips the test's body, so no test goes on without a host and mistakes a
  // failed connection for a refusal.
  void SetUp() override {
    if (!host_.ready()) GTEST_SKIP() << "the test release host did not start";
    host_.put(image_path, image_);
  }

  // Arguments that pass every check, with the digest and size taken from the image the host
  // serves, so a case that changes one key is refused for that key. The configuration is empty on
  // a dry run because the flash reads it only on a real one.
  json args(const std::string& host, bool dry_run) const {
    return {{"host", host},
            {"password", "router-admin-pw"},
            {"port", nullptr},
            {"board", "glinet,gl-mt3000"},
            {"imageUrl", std::string(router_os_release_prefix()) + image_path.substr(11)},
            {"sha256", sha256_hex(image_)},
            {"size", image_.size()},
            {"uplinkRole", "wan"},
            {"readerSha256", std::string(HANDOFF_READER_SHA256)},
            {"hubLiteConfig", dry_run ? "" : new_conf},
            {"dryRun", dry_run}};
  }

  // Goes through the command's own decoding of its JSON arguments, so both a badly typed argument
  // and a refusal of the flash come back as the answer's error.
  Answer call(const json& arguments, RouterSshLimits limits = {}) {
    return bed_.call("sw_os_flash", arguments, limits);
  }

  // `ls` names only the paths that exist, and the closing "end" proves that the shell ran. "end\n"
  // therefore means that none of the four is there, while a failed command would give an empty
  // text. The log is among them because the fake sysupgrade writes it when it is started.
  static std::string leftovers(FakeSshRouter& router) {
    return router.shell(
        "ls /tmp/sw-os.bin /tmp/sw-handoff.tgz /tmp/sw-handoff /tmp/sysupgrade.log 2>/dev/null; echo end");
  }

  ReleaseHost host_;
  RouterSshTestBed bed_;
  std::string image_ = test_image();
};

// The tests below build their addresses from this prefix and read the host's request log. With
// another prefix an empty log would prove nothing, since the requests would have gone elsewhere.
TEST_F(SwOsFlashCommand, TheTestBuildsReleasesAreOnTheLoopbackHost) {
  EXPECT_EQ(router_os_release_prefix(), "https://127.0.0.1:18472/router-os/");
}

// Needs no fake router: each case must be refused before the download, and so before any
// connection to the router. The faults are built from the last check to the first, each calling
// the one before it, so `reader` breaks all seven and `config` only the last.
TEST_F(SwOsFlashCommand, ChecksEveryInputInOrderBeforeAnyRequestReachesTheImageHost) {
  // Each case breaks one check and every check after it: the first one broken is the answer.
  struct Case {
    const char* what;
    std::function<void(json&)> fault;
    std::string sentence;
  };
  // Switches to a real flash, as a dry run would not look at the missing token.
  const auto config = [](json& a) {
    a["dryRun"] = false;
    a["hubLiteConfig"] = "HUB_NAME=no token\n";
  };
  // The address still begins with the release prefix, so comparing the beginning alone would
  // accept it. Resolved, "/router-os/2.0.1/../../secret.bin" is "/secret.bin", outside the
  // releases.
  const auto address = [&](json& a) {
    config(a);
    a["imageUrl"] = std::string(router_os_release_prefix()) + "2.0.1/../../secret.bin";
  };
  // One byte over the limit, 67108865, the smallest size that must be refused.
  const auto size = [&](json& a) {
    address(a);
    a["size"] = MAX_ROUTER_OS_IMAGE_SIZE + 1;
  };
  // Has the right length and only hexadecimal digits, so the upper case alone makes it fail.
  const auto checksum = [&](json& a) {
    size(a);
    a["sha256"] = std::string(64, 'A');
  };
  const auto board = [&](json& a) {
    checksum(a);
    a["board"] = "GL-MT3000";
  };
  const auto role = [&](json& a) {
    board(a);
    a["uplinkRole"] = "LAN";
  };
  // Names the same digest in the other case, which shows that the pin is compared as text. This
  // works as long as the digest has at least one letter.
  const auto reader = [&](json& a) {
    role(a);
    std::string upper(HANDOFF_READER_SHA256);
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    a["readerSha256"] = upper;
  };
  const std::string plain_http = "http" + std::string(router_os_release_prefix()).substr(5) + image_path.substr(11);
  // The first seven follow the order of the checks, apart from the http address, which breaks just
  // its own. The last three fail while the arguments are decoded: hubLiteConfig must be present
  // even on a dry run, which does not use its content.
  const Case cases[] = {
      {"the reader's digest in upper case", reader,
       "This app's copy of the Saltwhistler OS handoff reader does not match its pinned checksum — refusing to run "
       "it."},
      {"a role in upper case", role, "The uplink role must be lan or wan."},
      {"a board in upper case", board, "That board name is not valid."},
      {"a checksum in upper case", checksum, "The manifest's checksum is not a sha256."},
      {"an image over 64 MiB", size, "The manifest's image size is not plausible."},
      {"\"..\" in the address", address, "The manifest names an image outside Saltwhistler OS's releases."},
      {"the same path over http", [&](json& a) { a["imageUrl"] = plain_http; },
       "The manifest names an image outside Saltwhistler OS's releases."},
      {"a configuration without a device token", config, "The configuration carries no device token."},
      // The command's own frame, before the procedure.
      {"no hubLiteConfig on a dry run", [](json& a) { a.erase("hubLiteConfig"); },
       "invalid args `hubLiteConfig` for command `sw_os_flash`: command sw_os_flash missing required key "
       "hubLiteConfig"},
      {"no dryRun", [](json& a) { a.erase("dryRun"); },
       "invalid args `dryRun` for command `sw_os_flash`: command sw_os_flash missing required key dryRun"},
      {"dryRun as a string", [](json& a) { a["dryRun"] = "true"; },
       "invalid args `dryRun` for command `sw_os_flash`: invalid type: string \"true\", expected a boolean"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built afresh for each case, because a fault changes the arguments in place and would
    // otherwise leak into the next.
    auto arguments = args("127.0.0.2", true);
    c.fault(arguments);
    EXPECT_EQ(call(arguments).error(), c.sentence);
  }
  // A size that is not an unsigned integer is the JSON reader's refusal.
  for (const json& size : {json(1.5), json(-1), json("4096")}) {
    SCOPED_TRACE(size.dump());
    auto arguments = args("127.0.0.2", true);
    arguments["size"] = size;
    EXPECT_TRUE(call(arguments).error().starts_with("invalid args `size` for command `sw_os_flash`: invalid "));
  }
  // Checked after all the cases, so one request from any of them fails the test.
  EXPECT_EQ(host_.requests(), "");
}

// Uses real-flash arguments, so a missed refusal would go on to the router and show up in its log.
TEST_F(SwOsFlashCommand, RefusesADownloadThatIsNotTheManifestsImageAndNeverReachesTheRouter) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  FakeSshRouter router(stock_router());
  host_.put("/router-os/2.0.1/stalled.bin", image_);
  // The empty entry with the added ".stall" is what makes the download of the image beside it stop
  // arriving.
  host_.put("/router-os/2.0.1/stalled.bin.stall", "");
  struct Case {
    const char* what;
    std::function<void(json&)> change;
    std::string sentence;
  };
  const std::string prefix(router_os_release_prefix());
  // Each change still passes the checks made before the download. With 150000 bytes served, a size
  // of 149999 is exceeded during the download and 150001 is not reached by its end; the other
  // digest has a valid form, so it can fail only once the bytes are hashed.
  const Case cases[] = {
      {"more bytes than the manifest says", [&](json& a) { a["size"] = image_.size() - 1; },
       "The downloaded image is larger than the signed manifest says — nothing was changed on the router."},
      {"fewer bytes", [&](json& a) { a["size"] = image_.size() + 1; },
       "The downloaded image is not the size the signed manifest says — nothing was changed on the router."},
      {"another digest", [](json& a) { a["sha256"] = std::string(64, '0'); },
       "The downloaded image does not match the signed manifest's checksum — nothing was changed on the router."},
      {"no such image", [&](json& a) { a["imageUrl"] = prefix + "2.0.1/missing.bin"; },
       "Could not download Saltwhistler OS (HTTP 404)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto arguments = args(router.address(), false);
    c.change(arguments);
    EXPECT_EQ(call(arguments).error(), c.sentence);
  }
  // A body that stops arriving ends at the download's time limit (shortened here).
  auto stalled = args(router.address(), false);
  stalled["imageUrl"] = prefix + "2.0.1/stalled.bin";
  RouterSshLimits limits;
  // Two seconds keep the test short; the other calls use the default limits.
  limits.download_time_limit = std::chrono::seconds(2);
  EXPECT_TRUE(call(stalled, limits).error().starts_with("The Saltwhistler OS download was interrupted: "));
  // The SSH server logs this text for a connection even when no sign-in follows, so its absence
  // shows that the router was not contacted at all.
  EXPECT_EQ(router.log().find("Connection from"), std::string::npos) << router.log();
}

TEST_F(SwOsFlashCommand, ADryRunRehearsesWithTheBuiltInReaderAndLeavesTheRouterAsItWas) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  FakeSshRouter router(stock_router());
  auto arguments = args(router.address(), true);
  arguments.erase("port");  // left out: the connection uses 22
  const auto answer = call(arguments);
  ASSERT_TRUE(answer) << answer.error();
  const std::string text = answer->get<std::string>();
  EXPECT_TRUE(text.starts_with("SW_DRY_RUN_OK\nlan 192.168.8.1/255.255.255.0\nap 'Sea Otter' psk2 key:12B\ntarball:\n"))
      << text;
  // The leading line feed makes the archive's entry begin a line, as in the listing, so a mention
  // inside another line does not count.
  EXPECT_NE(text.find("\netc/sw/site.json"), std::string::npos) << text;
  // The answer goes back to the caller, so the summary may describe the wireless key but must not
  // contain it.
  EXPECT_EQ(text.find("wifi-secret"), std::string::npos);
  EXPECT_EQ(leftovers(router), "end\n");
  EXPECT_EQ(router.router_file("/etc/ovik-hub-lite.conf"), old_conf);
  // A dry run downloads the image too, and exactly once: the rehearsal covers the same download
  // and checks as a real flash.
  EXPECT_EQ(host_.requests(), "GET " + image_path + "\n");
}

// Covers both branches of the start command: `setsid` where the router has it, otherwise a
// background subshell. Either way the upgrade has to outlive the SSH session that started it.
TEST_F(SwOsFlashCommand, ARealFlashHandsTheStagedConfigurationAndTheSiteToSysupgrade) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  struct Case {
    const char* what;
    std::function<void(FakeSshRouterOptions&)> change;
  };
  const Case cases[] = {
      {"a router with setsid", [](FakeSshRouterOptions&) {}},
      {"a router without setsid",
       [](FakeSshRouterOptions& o) {
         o.without_tools.push_back("setsid");
         o.whiteouts.push_back("/usr/bin/setsid");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto options = stock_router();
    c.change(options);
    FakeSshRouter router(options);
    // Both branches end in the same result, so without this check a router that still had `setsid`
    // would pass the second case unnoticed. "without setsid" does not end with "with setsid", so
    // the test on the name tells the cases apart.
    ASSERT_EQ(router.shell("command -v setsid >/dev/null && echo has setsid"),
              std::string(c.what).ends_with("with setsid") ? "has setsid\n" : "");
    // A bed for each router, hiding the fixture's, so that a host key recorded for the first
    // router is not held against the second.
    RouterSshTestBed bed;
    const auto answer = bed.call("sw_os_flash", args(router.address(), false));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(answer->get<std::string>().starts_with("SW_FLASH_STARTED\nlan 192.168.8.1/255.255.255.0\n"));
    // The router's own configuration is back in place at once; the staged one travels in the archive.
    EXPECT_EQ(router.router_file("/etc/ovik-hub-lite.conf"), old_conf);
    std::string log;
    // The answer arrives before the upgrade begins, since the detached command sleeps two seconds
    // first. Reading the log once would find it empty.
    EXPECT_TRUE(testing_support::eventually(
        [&] { return !(log = router.shell("cat /tmp/sysupgrade.log 2>/dev/null")).empty(); },
        std::chrono::seconds(30)));
    EXPECT_EQ(log, "-f /tmp/sw-handoff.tgz /tmp/sw-os.bin\n");
    // The staged file is the new configuration followed by the router's own MGMT_KEY line, with
    // the old device token gone.
    EXPECT_EQ(router.shell("tar xzOf /tmp/sysupgrade-archive.tgz etc/ovik-hub-lite.conf"),
              new_conf + "MGMT_KEY=mk-1\n");
    const auto site = json::parse(router.shell("tar xzOf /tmp/sysupgrade-archive.tgz etc/sw/site.json"));
    // The role was wan, yet the site names no uplink; the stock network file above describes only
    // lan.
    EXPECT_FALSE(site.contains("uplink"));
    // The key left out of the dry run's summary has to be whole in the archive, or the new system
    // could not keep the wireless network as it was.
    EXPECT_EQ(site["ap"]["key"], "wifi-secret");
    // Reading from standard input makes `sha256sum` print "-" for the name, so the expected text
    // does not depend on a path.
    EXPECT_EQ(router.shell("sha256sum < /tmp/sysupgrade-image.bin"), sha256_hex(image_) + "  -\n");
  }
}

}  // namespace
}  // namespace app::router_ssh
