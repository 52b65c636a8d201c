// The settings hand-off reader: its pins, and the script itself on fake routers holding a stock
// firmware's configuration (uci files, the JSON shell library and jsonfilter faked as OpenWrt's),
// run under dash and under busybox's ash.

#include "app/router_ssh/handoff_reader.hpp"

#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/router_ssh/sw_os_flash.hpp"
#include "common/sha256.hpp"
#include "testing/build_paths.hpp"
#include "testing/fake_ssh_router.hpp"
#include "testing/temp_dir.hpp"

namespace app::router_ssh {
namespace handoff_reader_test {
namespace {

using common::sha256_hex;
using json = nlohmann::ordered_json;
using testing_support::FakeSshRouter;
using testing_support::FakeSshRouterOptions;

// Reads from the source tree, so the pins are compared with the checked-in files and not with a
// copy made by the build.
std::string source_file(const std::string& path) {
  return testing_support::read_file(testing_support::source_path(path));
}

// Follows the chain of pins link by link: the bytes in the app equal the script in the source
// tree, their digest equals the header's pin, and the front end's pin equals the header's. A
// script changed without new pins breaks the second link, and a front end left behind breaks the
// third.
TEST(HandoffReader, IsPinnedInTheAppAndInTheFrontEnd) {
  EXPECT_EQ(HANDOFF_READER, source_file("app/router_ssh/handoff_reader.sh"));
  // After a change to the script, scripts/pin-handoff-reader writes both pins.
  EXPECT_EQ(sha256_hex(HANDOFF_READER), HANDOFF_READER_SHA256);
  // The match holds iterators into `front_end`, which therefore has to be a named string that
  // outlives it.
  std::smatch pin;
  const std::string front_end = source_file("app/web/base/handoff_reader_pin.ts");
  // An assertion and not an expectation, because the group read next exists only after a match.
  // The pattern takes exactly 64 lower-case hex digits in single quotes, so a change of quoting or
  // spacing in the TypeScript line fails here too.
  ASSERT_TRUE(std::regex_search(front_end, pin, std::regex("HANDOFF_READER_SHA256 = '([0-9a-f]{64})';")));
  EXPECT_EQ(pin[1].str(), HANDOFF_READER_SHA256);
}

// A carriage return would become part of a command's last word in a POSIX shell, hence the check
// for it. The mask has to come before any command that creates a file, as it has no effect on
// files that already exist.
TEST(HandoffReader, IsAPosixScriptThatProtectsWhatItWritesFromItsFirstCommand) {
  EXPECT_TRUE(HANDOFF_READER.starts_with("#!/bin/sh\n"));
  EXPECT_TRUE(HANDOFF_READER.ends_with("\n"));
  EXPECT_EQ(HANDOFF_READER.find('\r'), std::string_view::npos);
  // The whole reader is one function, called on its last line; its first two commands: the
  // creation mask, then an older run's archive gone.
  std::istringstream lines{std::string(HANDOFF_READER)};
  // Collects three lines: the function's opening line and the two commands under it.
  std::vector<std::string> commands;
  for (std::string line; std::getline(lines, line) && commands.size() < 3;) {
    // The comment test looks at column one alone, which also drops the "#!" line. An indented
    // comment would be taken for a command and fail the comparison.
    if (!line.empty() && !line.starts_with("#")) commands.push_back(line);
  }
  EXPECT_EQ(commands, (std::vector<std::string>{"sw_handoff_reader() {", "umask 077", "rm -f /tmp/sw-handoff.tgz"}));
  // A shell reads a function to its closing brace before it can run any of it. With the call as
  // the last line, a script cut short on its way runs none of its commands.
  EXPECT_TRUE(HANDOFF_READER.ends_with("\n}\nsw_handoff_reader\n"));
}

// What a router holds, as uci files and plain files.
struct RouterSettings {
  // File contents by absolute path on the router.
  std::map<std::string, std::string> files;
  std::string role;  // UPLINK_ROLE, when not empty
};

// The second field of root's line is what the cases expect as `rootHash`; the daemon line shows
// that another account's entry is not taken for it.
const std::string shadow =
    "root:$5$Xz9salt$h4shOfTheRootPassw0rd:19700:0:99999:7:::\n"
    "daemon:*:0:0:99999:7:::\n";

std::map<std::string, std::string> stock_files() {
  return {{"/etc/glversion", "4.5.16\n"},
          {"/tmp/sysinfo/board_name", "glinet,gl-x3000\n"},
          {"/etc/shadow", shadow},
          {"/etc/config/network",
           "config interface 'lan'\n"
           "\toption proto 'static'\n"
           "\toption ipaddr '192.168.8.1'\n"
           "\toption netmask '255.255.255.0'\n"}};
}

// The archive's members with their modes ("drwxr-xr-x" etc.), from a listing of the archive.
std::map<std::string, std::string> archive_modes(FakeSshRouter& router) {
  // Keyed by member name as tar lists it, so folders end in a slash: "etc/" and
  // "etc/sw/site.json".
  std::map<std::string, std::string> modes;
  std::istringstream in(router.shell("tar tvzf /tmp/sw-handoff.tgz"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string mode, owner, size, date, time, name;
    // Splits at white space and relies on six columns in this order, with owner and group as one
    // word. A member name containing a blank would be cut at the blank.
    fields >> mode >> owner >> size >> date >> time >> name;
    modes[name] = mode;
  }
  return modes;
}

// What one run left to look at. `site` is null when the archive or its document is missing,
// `modes` also holds the archive's own mode under "(archive)", and `leftovers` is just "end\n"
// when no working file remains.
struct ReaderRun {
  std::string output;
  json site;
  std::map<std::string, std::string> modes;
  std::string leftovers;
};

// Runs the reader on a fresh router with `settings`, once under each of dash and busybox's ash
// (`prepare` runs on the router before each).
std::map<std::string, ReaderRun> run_reader(const RouterSettings& settings,
                                            const std::function<void(FakeSshRouterOptions&)>& change = {},
                                            const std::string& prepare = "") {
  // Both shells run on this one router, dash first. The ash run therefore starts with whatever the
  // dash run left behind, unless `prepare` replaces it.
  FakeSshRouterOptions options;
  options.files = settings.files;
  options.files["/tmp/handoff-reader"] = std::string(HANDOFF_READER);
  // Applied after the settings and the reader are in place, so a test can replace any file or tool
  // the router would otherwise have.
  if (change) change(options);
  FakeSshRouter router(options);
  // An assignment in front of the command sets the variable for that command alone. With no role
  // the variable is left out, not set to an empty value. The role goes in unquoted and must be a
  // single shell word.
  const std::string role = settings.role.empty() ? "" : "UPLINK_ROLE=" + settings.role + " ";
  std::map<std::string, ReaderRun> runs;
  for (const std::string shell : {"dash", "ash"}) {
    if (!prepare.empty()) router.shell(prepare);
    ReaderRun& run = runs[shell];
    // Error output is merged in, so that the checks for secrets and for the last message see it as
    // well. The echo follows a semicolon and so runs after a failure too, which makes the exit
    // status the last line, such as "exit=0".
    run.output = router.shell("cd /tmp && " + role + shell + " /tmp/handoff-reader 2>&1; echo \"exit=$?\"");
    const std::string site = router.shell("tar xzOf /tmp/sw-handoff.tgz etc/sw/site.json 2>/dev/null");
    // Parsing an empty string would throw; the null document instead fails the comparison and
    // leaves the output to be shown.
    run.site = site.empty() ? json() : json::parse(site);
    run.modes = archive_modes(router);
    // Without the line feed the mode compares as it stands, and a missing archive gives an empty
    // string.
    run.modes["(archive)"] = router.shell("stat -c %A /tmp/sw-handoff.tgz 2>/dev/null | tr -d '\\n'");
    // The closing "end" makes the expected result a fixed text: "end\n" says that neither the
    // working folder nor a temporary document was found.
    run.leftovers = router.shell("ls -d /tmp/sw-handoff /tmp/sw-site.* 2>/dev/null; echo end");
  }
  return runs;
}

// The summary up to the archive's listing, and the listed members (in any order).
std::pair<std::string, std::set<std::string>> split_summary(const std::string& output) {
  // Without the marker the whole output comes back as the summary, so a failed comparison shows
  // the message the reader stopped with.
  const auto at = output.find("tarball:\n");
  if (at == std::string::npos) return {output, {}};
  std::set<std::string> members;
  // 9 is the length of "tarball:\n": seven letters, the colon and the line feed.
  std::istringstream in(output.substr(at + 9));
  for (std::string line; std::getline(in, line);) {
    // The exit line is added by `run_reader` and is no archive member.
    if (!line.starts_with("exit=")) members.insert(line);
  }
  return {output.substr(0, at), members};
}

// One router and what the reader must make of it. `members` is the complete set, so an unexpected
// file in the archive fails as surely as a missing one, and `secrets` are texts that may appear
// nowhere in the output.
struct Case {
  const char* what;
  RouterSettings settings;
  json site;
  std::string summary;  // up to "tarball:"
  std::set<std::string> members;
  std::vector<std::string> secrets;
};

// Each block starts from its own copy of the stock files, so the cases share no state and can be
// reordered.
std::vector<Case> cases() {
  std::vector<Case> table;
  {
    // A dual-band travel router with an LTE modem: the 5 GHz access point comes first, a guest
    // network and a disabled uplink are in the way, the modem's DHCPv6 companion comes before it.
    auto files = stock_files();
    // The expected access point is `wifi2g`: `wifi5g` comes earlier but is on the other band, and
    // `guest2g` has the right band but is on the guest network. The country is that of the chosen
    // radio, AU and not NZ, and its band '2G' is carried in lower case. `sta_old` is passed over
    // because it is disabled, and the `bssid` of `sta` is not carried.
    files["/etc/config/wireless"] =
        "config wifi-device 'mt798112'\n\toption band '5g'\n\toption country 'NZ'\n"
        "config wifi-device 'mt798111'\n\toption band '2G'\n\toption country 'AU'\n"
        "config wifi-iface 'wifi5g'\n\toption device 'mt798112'\n\toption mode 'ap'\n\toption network 'lan'\n"
        "\toption ssid 'Sea Otter'\n\toption encryption 'psk2'\n\toption key 'five-ghz-secret'\n"
        "config wifi-iface 'guest2g'\n\toption device 'mt798111'\n\toption mode 'ap'\n\toption network 'guest'\n"
        "\toption ssid 'Sea Otter Guest'\n\toption encryption 'psk2'\n\toption key 'guest-secret'\n"
        "config wifi-iface 'wifi2g'\n\toption device 'mt798111'\n\toption mode 'ap'\n\toption network 'lan'\n"
        "\toption ssid 'Sea Otter'\n\toption encryption 'sae-mixed'\n\toption key 'two-ghz-secret'\n"
        "config wifi-iface 'sta_old'\n\toption device 'mt798112'\n\toption mode 'sta'\n\toption network 'wwan'\n"
        "\toption disabled '1'\n\toption ssid 'Old Marina'\n\toption key 'old-marina-secret'\n"
        "config wifi-iface 'sta'\n\toption device 'mt798112'\n\toption mode 'sta'\n\toption network 'wwan'\n"
        "\toption ssid 'Marina Wifi'\n\toption encryption 'psk2'\n\toption key 'marina-secret'\n"
        "\toption bssid '00:11:22:33:44:55'\n";
    // The first modem section is only the DHCPv6 companion, so the settings must come from
    // `modem_1_1_2`. Two values change their form on the way: 'PAP/CHAP' becomes "both" and
    // 'IPV4V6' becomes "ipv4v6". The PIN keeps its leading zeros because it is carried as a
    // string.
    files["/etc/config/network"] +=
        "config interface 'modem_1_1_2_6'\n\toption proto 'dhcpv6'\n"
        "config interface 'modem_1_1_2'\n\toption proto 'qmi'\n\toption apn 'internet.nz'\n"
        "\toption auth 'PAP/CHAP'\n\toption username 'sailor'\n\toption password 'lte-secret'\n"
        "\toption pincode '0042'\n\toption pdptype 'IPV4V6'\n";
    // Reservations come from host sections with and without a section name, in file order. The MAC
    // addresses keep the letter case they were written in.
    files["/etc/config/dhcp"] =
        "config dnsmasq\n\toption domain 'lan'\n"
        "config host\n\toption name 'chartplotter'\n\toption mac 'AA:BB:CC:00:11:22'\n\toption ip '192.168.8.20'\n"
        "config host 'nas'\n\toption name 'nas'\n\toption mac 'aa:bb:cc:00:11:33'\n\toption ip '192.168.8.30'\n";
    // These four files are expected as archive members of their own, beside the site document.
    files["/etc/dropbear/authorized_keys"] = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFake owner@laptop\n";
    files["/etc/dropbear/dropbear_ed25519_host_key"] = "host-key-bytes";
    files["/etc/ovik-hub-lite.conf"] = "DEVICE_TOKEN=\"device-token-secret\"\n";
    files["/etc/ovik-hub-lite.keys"] = "keys-secret\n";
    // The summary gives sizes in place of secrets, and a size is one more than the secret's
    // length: "two-ghz-secret" has 14 characters and shows as key:15B, "lte-secret" has 10 and
    // shows as password:11B.
    table.push_back({"a dual-band router with an uplink and a modem",
                     {files, "lan"},
                     json::parse(R"({"v":1,"source":"glinet 4.5.16 glinet,gl-x3000",
           "lan":{"ip":"192.168.8.1","mask":"255.255.255.0"},"country":"AU",
           "ap":{"ssid":"Sea Otter","enc":"sae-mixed","key":"two-ghz-secret","band":"2g"},
           "uplink":{"type":"wifi","ssid":"Marina Wifi","enc":"psk2","key":"marina-secret","role":"lan","band":"5g"},
           "lte":{"apn":"internet.nz","pincode":"0042","auth":"both","username":"sailor","password":"lte-secret",
                  "pdptype":"ipv4v6"},
           "reservations":[{"name":"chartplotter","mac":"AA:BB:CC:00:11:22","ip":"192.168.8.20"},
                           {"name":"nas","mac":"aa:bb:cc:00:11:33","ip":"192.168.8.30"}],
           "rootHash":"$5$Xz9salt$h4shOfTheRootPassw0rd"})"),
                     "lan 192.168.8.1/255.255.255.0\n"
                     "ap 'Sea Otter' sae-mixed key:15B\n"
                     "uplink 'Marina Wifi' psk2 key:14B\n"
                     "lte (network.modem_1_1_2) apn 'internet.nz' auth:both pin:set password:11B\n",
                     {"etc/", "etc/sw/", "etc/sw/site.json", "etc/dropbear/", "etc/dropbear/authorized_keys",
                      "etc/dropbear/dropbear_ed25519_host_key", "etc/ovik-hub-lite.conf", "etc/ovik-hub-lite.keys"},
                     {"two-ghz-secret", "five-ghz-secret", "marina-secret", "lte-secret", "0042",
                      "h4shOfTheRootPassw0rd", "device-token-secret", "keys-secret", "00:11:22:33:44:55"}});
  }
  {
    // Only a 5 GHz access point whose radio names no band, so its section's name tells; the
    // uplink's radio gives its band by hardware mode; no role, no modem, no reservations.
    auto files = stock_files();
    // `radio0` carries a country but neither a band nor a hardware mode, which leaves "wifi5g" as
    // the only hint. For the uplink, '11a' on `radio1` has to give "5g".
    files["/etc/config/wireless"] =
        "config wifi-device 'radio0'\n\toption country 'US'\n"
        "config wifi-device 'radio1'\n\toption hwmode '11a'\n"
        "config wifi-iface 'wifi5g'\n\toption device 'radio0'\n\toption mode 'ap'\n\toption network 'lan'\n"
        "\toption ssid 'Tern'\n\toption encryption 'none'\n"
        "config wifi-iface 'wwan'\n\toption device 'radio1'\n\toption mode 'sta'\n\toption network 'wwan'\n"
        "\toption ssid 'Harbour'\n\toption encryption 'psk2'\n\toption key 'harbour-secret'\n";
    // An open network keeps its `key` as an empty string, shown as key:1B. The role is different:
    // with none given, the uplink has no `role` member at all. The dropbear folder is in the
    // archive even though this router has no key files.
    table.push_back({"a 5 GHz access point told by its name",
                     {files, ""},
                     json::parse(R"({"v":1,"source":"glinet 4.5.16 glinet,gl-x3000",
                       "lan":{"ip":"192.168.8.1","mask":"255.255.255.0"},"country":"US",
                       "ap":{"ssid":"Tern","enc":"none","key":"","band":"5g"},
                       "uplink":{"type":"wifi","ssid":"Harbour","enc":"psk2","key":"harbour-secret","band":"5g"},
                       "reservations":[],"rootHash":"$5$Xz9salt$h4shOfTheRootPassw0rd"})"),
                     "lan 192.168.8.1/255.255.255.0\n"
                     "ap 'Tern' none key:1B\n"
                     "uplink 'Harbour' psk2 key:15B\n",
                     {"etc/", "etc/sw/", "etc/sw/site.json", "etc/dropbear/"},
                     {"harbour-secret", "h4shOfTheRootPassw0rd"}});
  }
  {
    // The vendor's per-SIM section, with values the new system could not use; the modem
    // interfaces are address companions only. No Wi-Fi at all, no root line.
    auto files = stock_files();
    // Without a line for root the document still has `rootHash`, as an empty string.
    files["/etc/shadow"] = "daemon:*:0:0:99999:7:::\n";
    // A 'dhcp' section alone counts as no modem setting, which sends the reader on to the vendor's
    // package.
    files["/etc/config/network"] += "config interface 'modem_0001'\n\toption proto 'dhcp'\n";
    // Three values are refused: the authentication name, the address type and a PIN of three
    // digits, one short of the minimum. The section is disabled and still carried, marked
    // `disabled`, whereas a disabled Wi-Fi uplink is passed over.
    files["/etc/config/glmodem"] =
        "config global 'global'\n\toption enable '1'\n"
        "config sim 'sim1'\n\toption apn 'telstra.internet'\n\toption auth 'MSCHAPv2'\n\toption ip_type 'ipx'\n"
        "\toption pincode '123'\n\toption password 'sim-secret'\n\toption disabled '1'\n";
    // With the authentication refused the password is dropped as well, hence password:0B. The
    // warnings quote the refused authentication and address type but not the PIN, and "123" is
    // among the secrets to prove it.
    table.push_back({"a modem setting of the vendor's package with values left out",
                     {files, "wan"},
                     json::parse(R"({"v":1,"source":"glinet 4.5.16 glinet,gl-x3000",
                       "lan":{"ip":"192.168.8.1","mask":"255.255.255.0"},"country":"",
                       "lte":{"apn":"telstra.internet","disabled":true},
                       "reservations":[],"rootHash":""})"),
                     "lan 192.168.8.1/255.255.255.0\n"
                     "lte (glmodem.sim1) apn 'telstra.internet' auth: pin:none password:0B WARNING: auth 'MSCHAPv2' "
                     "not carried; ip type 'ipx' not carried; a SIM PIN that is not 4 to 8 digits not carried;\n",
                     {"etc/", "etc/sw/", "etc/sw/site.json", "etc/dropbear/"},
                     {"sim-secret", "123"}});
  }
  {
    // A modem interface without a PIN of its own takes the one SIM PIN of the vendor's package;
    // no authentication means no user name or password is carried.
    auto files = stock_files();
    // The APN and the authentication come from the network section, the PIN from elsewhere. The
    // user name and password are there to be dropped, and 'IP' has to become "ipv4".
    files["/etc/config/network"] +=
        "config interface 'modem_0001'\n\toption proto 'qmi'\n\toption apn 'spark'\n\toption auth 'none'\n"
        "\toption username 'nobody'\n\toption password 'unused-secret'\n\toption pdptype 'IP'\n";
    // The empty PIN of `sim2` does not count, so `sim1` holds the only one. Its eight digits are
    // the longest PIN that is carried.
    files["/etc/config/glmodem"] =
        "config sim 'sim1'\n\toption pincode '12345678'\n"
        "config sim 'sim2'\n\toption pincode ''\n";
    table.push_back({"a SIM PIN from the vendor's package",
                     {files, ""},
                     json::parse(R"({"v":1,"source":"glinet 4.5.16 glinet,gl-x3000",
                       "lan":{"ip":"192.168.8.1","mask":"255.255.255.0"},"country":"",
                       "lte":{"apn":"spark","pincode":"12345678","auth":"none","pdptype":"ipv4"},
                       "reservations":[],"rootHash":"$5$Xz9salt$h4shOfTheRootPassw0rd"})"),
                     "lan 192.168.8.1/255.255.255.0\n"
                     "lte (network.modem_0001) apn 'spark' auth:none pin:set password:0B\n",
                     {"etc/", "etc/sw/", "etc/sw/site.json", "etc/dropbear/"},
                     {"12345678", "unused-secret"}});
  }
  {
    // A nine-digit PIN is not carried.
    auto files = stock_files();
    // The PIN stands under `pin_code` here, where the first case has `pincode`; the warning shows
    // that this name is read too.
    files["/etc/config/network"] +=
        "config interface 'modem_0001'\n\toption proto 'qmi'\n\toption apn 'spark'\n\toption auth 'chap'\n"
        "\toption username 'u'\n\toption password 'pw-secret'\n\toption pin_code '123456789'\n";
    // Only the PIN is lost: the user name and password stay, and "pw-secret" with its 9 characters
    // shows as password:10B. The section has no `pdptype`, so the document has none either.
    table.push_back({"a nine-digit PIN",
                     {files, ""},
                     json::parse(R"({"v":1,"source":"glinet 4.5.16 glinet,gl-x3000",
                       "lan":{"ip":"192.168.8.1","mask":"255.255.255.0"},"country":"",
                       "lte":{"apn":"spark","auth":"chap","username":"u","password":"pw-secret"},
                       "reservations":[],"rootHash":"$5$Xz9salt$h4shOfTheRootPassw0rd"})"),
                     "lan 192.168.8.1/255.255.255.0\n"
                     "lte (network.modem_0001) apn 'spark' auth:chap pin:none password:10B WARNING: a SIM PIN that is "
                     "not 4 to 8 digits not carried;\n",
                     {"etc/", "etc/sw/", "etc/sw/site.json", "etc/dropbear/"},
                     {"pw-secret", "123456789"}});
  }
  // Returned by value; the test walks the cases in this order.
  return table;
}

// Runs each case under both shells and holds the results to the same expectations, so a construct
// that only one of the shells understands shows up by name in the trace.
TEST(HandoffReader, CarriesTheRoutersSettingsIntoTheSiteDocumentUnderDashAndAsh) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  for (const auto& c : cases()) {
    for (const auto& [shell, run] : run_reader(c.settings)) {
      SCOPED_TRACE(std::string(c.what) + " under " + shell);
      // The documents are compared as text. `json` is the ordered kind, which keeps members in the
      // order they were read, so the order in which the reader writes them counts as well.
      EXPECT_EQ(run.site.dump(), c.site.dump());
      // The summary must match to the letter, whereas tar may list the members in any order.
      const auto [summary, members] = split_summary(run.output);
      EXPECT_EQ(summary, c.summary);
      EXPECT_EQ(members, c.members);
      EXPECT_TRUE(run.output.ends_with("exit=0\n")) << run.output;
      // Searches the whole output, the archive's listing and error messages included.
      for (const auto& secret : c.secrets) EXPECT_EQ(run.output.find(secret), std::string::npos) << secret;
      // The archive and the document are the owner's alone; the folders keep the modes they have
      // on the new system.
      EXPECT_EQ(run.modes.at("(archive)"), "-rw-------");
      // The document's mode is checked inside the archive, since that is the mode it is unpacked
      // with.
      EXPECT_EQ(run.modes.at("etc/sw/site.json"), "-rw-------");
      EXPECT_EQ(run.modes.at("etc/"), "drwxr-xr-x");
      EXPECT_EQ(run.modes.at("etc/sw/"), "drwxr-xr-x");
      EXPECT_EQ(run.modes.at("etc/dropbear/"), "drwx------");
      // A successful run has to clear its working files away too, as they held the same secrets as
      // the archive.
      EXPECT_EQ(run.leftovers, "end\n");
    }
  }
}

// The mode 640 differs from the 600 of the reader's own document, so a copy that took its mode
// from the creation mask would not pass.
TEST(HandoffReader, CopiesTheAgentsFilesWithTheirModes) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  auto files = stock_files();
  files["/etc/ovik-hub-lite.conf"] = "DEVICE_TOKEN=\"t\"\n";
  // `run_reader` runs both shells; only the ash result is looked at here.
  const auto run = run_reader({files, ""}, {}, "chmod 640 /etc/ovik-hub-lite.conf").at("ash");
  // Has to stop the test when the file is missing, since `at` would throw on the next line.
  ASSERT_TRUE(run.modes.contains("etc/ovik-hub-lite.conf")) << run.output;
  EXPECT_EQ(run.modes.at("etc/ovik-hub-lite.conf"), "-rw-r-----");
  // A file the router lacks is not in the archive.
  EXPECT_FALSE(run.modes.contains("etc/ovik-hub-lite.keys"));
}

// Breaks one step at a time and checks the message, the exit status and what remains in /tmp.
TEST(HandoffReader, StopsWithTheReasonAndLeavesNoArchiveOrWorkingFiles) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  // `last_line` is the reader's last message without its line feed; the loop adds that and the
  // exit line.
  struct Failure {
    const char* what;
    std::function<void(FakeSshRouterOptions&)> change;
    std::string last_line;
  };
  const Failure failures[] = {
      {"a document that could not be written",
       [](FakeSshRouterOptions& o) {
         // Appending works because a shell function defined twice keeps its later definition. The
         // library loads as usual, but its `json_dump` now succeeds without printing anything, so
         // the reader has to notice an empty document by itself.
         o.files["/usr/share/libubox/jshn.sh"] =
             testing_support::read_file(testing_support::source_path("testing/fake_ssh_router/programs/jshn.sh")) +
             "json_dump() { :; }\n";
       },
       "handoff incomplete"},
      {"an archive that could not be written",
       [](FakeSshRouterOptions& o) { o.tools["tar"] = "#!/bin/ash\necho 'tar: short write' >&2\nexit 1\n"; },
       "tar failed"},
  };
  for (const auto& f : failures) {
    // What an earlier run left must not pass for this one's.
    for (const auto& [shell, run] : run_reader({stock_files(), ""}, f.change, "echo older > /tmp/sw-handoff.tgz")) {
      SCOPED_TRACE(std::string(f.what) + " under " + shell);
      // The exit line comes from `run_reader`, so this ties the message to a status of 1 with
      // nothing printed between them.
      EXPECT_TRUE(run.output.ends_with(f.last_line + "\nexit=1\n")) << run.output;
      // An empty mode means that stat found no archive, although `prepare` had put one there
      // before the run.
      EXPECT_EQ(run.modes.at("(archive)"), "");
      EXPECT_EQ(run.leftovers, "end\n");
    }
  }
}

}  // namespace
}  // namespace handoff_reader_test
}  // namespace app::router_ssh
