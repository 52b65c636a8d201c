/*
 * Checks the configuration functions in two ways. The plain tests compare sentences, token lines
 * and script texts exactly, so a changed byte in a script fails them. The router tests feed the
 * same scripts to a shell on a fake router over SSH and then read the files back, which shows what
 * quoting, modes and failing commands really do. They share a fixture that must be started first
 * and that leaves its router unset where fake routers cannot run.
 */
#include "app/router_ssh/hub_lite_conf.hpp"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/build_paths.hpp"
#include "testing/fake_ssh_router.hpp"
#include "testing/router_ssh_test_bed.hpp"

namespace app::router_ssh {
namespace {

using testing_support::FakeSshRouter;
using testing_support::FakeSshRouterOptions;
using testing_support::RouterSshTestBed;

// A valid line with a capital, a hyphen, an underscore and digits, so it covers each kind of byte
// a token may have.
const std::string token = "DEVICE_TOKEN=\"dev-Token_42\"";

// Several texts break more than one rule, and the sentence they get fixes the order of the checks.
// The bare marker, for instance, also lacks a token but is reported as the marker.
TEST(CheckHubLiteConfig, RefusesInOrderWithTheExactSentences) {
  struct Case {
    std::string text;
    std::optional<std::string> sentence;
  };
  const std::string none = "No hub-lite configuration was supplied.";
  const std::string marker = "The configuration contains a reserved marker and cannot be written.";
  const std::string control = "The configuration contains a control character and cannot be written.";
  const std::string no_token = "The configuration carries no device token.";
  // The NUL is added as a one-character string because a literal would end at it. The last text
  // shows that bytes above 0x7F are not taken for control characters.
  const Case cases[] = {
      {"", none},
      {" \t\n\r\n  \n", none},
      {"\xC2\xA0\xE3\x80\x80\xE2\x80\xA8\n", none},  // no-break space, ideographic space, line separator
      {"OVIK_EOF_7f3a", marker},                     // the marker first, though there is no token
      {token + "\nNOTE=xOVIK_EOF_7f3ay\n", marker},  // also inside a longer line
      {token + "\nA=" + std::string(1, '\0') + "\n", control},
      {token + "\nA=\x01\n", control},
      {token + "\nA=\x1b[2J\n", control},
      {token + "\nA=\x7f\n", control},
      {"HUB_NAME=boat\n", no_token},
      {"DEVICE_TOKEN=\"\"\n", no_token},
      {token, std::nullopt},
      {"HUB_NAME=\tboat\r\n" + token + "\r\n", std::nullopt},  // TAB, CR and LF are fine
      {"HUB_NAME=Sj\xC3\xB6"
       "fr\xC3\xB6ken\n" +
           token,
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(check_hub_lite_config(c.text), c.sentence) << c.text;
}

// The accepted lines show what may surround a token line, the refused ones what may not: another
// letter case, blanks around the equals sign, other quotes, a trailing comment or an `export`. A
// malformed line does not end the search, so a good one after it is still found.
TEST(FindDeviceTokenLine, TakesTheFirstLineOfTheExactFormTrimmed) {
  struct Case {
    std::string text;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {"DEVICE_TOKEN=\"a\"", "DEVICE_TOKEN=\"a\""},  // 16 bytes: the shortest
      {"DEVICE_TOKEN=\"" + std::string(300, 'x') + "\"", "DEVICE_TOKEN=\"" + std::string(300, 'x') + "\""},
      {"X=1\n  " + token + " \r\nY=2", token},       // blanks and a CR around it
      {"\xC2\xA0" + token + "\xE2\x80\x83", token},  // Unicode blanks too
      {token + "\nDEVICE_TOKEN=\"second\"", token},
      {"DEVICE_TOKEN=\"bad one\"\n" + token, token},
      {"DEVICE_TOKEN=\"\"", std::nullopt},
      {"device_token=\"abc\"", std::nullopt},
      {"DEVICE_TOKEN = \"abc\"", std::nullopt},
      {"DEVICE_TOKEN='abc'", std::nullopt},
      {"DEVICE_TOKEN=abc", std::nullopt},
      {"DEVICE_TOKEN=\"a b\"", std::nullopt},
      {"DEVICE_TOKEN=\"a.b\"", std::nullopt},
      {"DEVICE_TOKEN=\"\xC3\xA9t\xC3\xA9\"", std::nullopt},
      {"DEVICE_TOKEN=\"abc\" # key", std::nullopt},
      {"export DEVICE_TOKEN=\"abc\"", std::nullopt},
      {"DEVICE_TOKEN=\"a$(reboot)\"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto found = find_device_token_line(c.text);
    // The result is a view into `c.text`; it is copied to a string so that both sides of the
    // comparison have the same type.
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.line) << c.text;
  }
}

// The token rule the front end writes by (app/web/routers/agent/config_text.test.ts reads the
// same cases).
TEST(FindDeviceTokenLine, FindsTheTokensOfTheSharedCasesAndNoOther) {
  std::ifstream in(testing_support::source_path("common/testdata/device_tokens.json"));
  ASSERT_TRUE(in) << "common/testdata/device_tokens.json";
  const nlohmann::json shared = nlohmann::json::parse(in);
  const nlohmann::json& cases = shared.at("cases");
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const std::string line = "DEVICE_TOKEN=\"" + c.at("token").get<std::string>() + "\"";
    // Puts the token line between two others, so the search has to pick it out. The text needs a
    // name because `found` points into it.
    const std::string text = "VID=\"v_1\"\n" + line + "\nHUB_NAME=boat\n";
    const auto found = find_device_token_line(text);  // a part of the text
    const bool valid = c.at("valid").get<bool>();
    EXPECT_EQ(found.has_value(), valid) << c.at("why");
    if (valid) {
      EXPECT_EQ(found, line) << c.at("why");
      // The line alone, without a line feed, must be enough for a complete configuration.
      EXPECT_EQ(check_hub_lite_config(line), std::nullopt) << c.at("why");
    }
  }
}

// Spells the script out in full. Of the text's trailing blanks and line feeds nothing is left, and
// the single line feed before the end marker is the writer's own.
TEST(HubLiteConfWriter, IsTheElevenPartsAroundTheTextWithItsEndTrimmed) {
  EXPECT_EQ(hub_lite_conf_writer("HUB_NAME=x\n" + token + "\n\n  \t\n"),
            "set -e\n"
            "OVIK_MK=$(sed -n 's/^MGMT_KEY=//p' /etc/ovik-hub-lite.conf 2>/dev/null | tail -1)\n"
            "OVIK_KEEP=$(grep -hE '^(SHELLY_SECRET|LINKTAP_ALLOWED|HUB_NAME)=' /etc/ovik-hub-lite.conf 2>/dev/null || "
            "true)\n"
            "umask 077\n"
            "cat > /etc/ovik-hub-lite.conf.new <<'OVIK_EOF_7f3a'\n"
            "HUB_NAME=x\n" +
                token +
                "\n"
                "OVIK_EOF_7f3a\n"
                "[ -n \"$OVIK_MK\" ] && printf 'MGMT_KEY=%s\\n' \"$OVIK_MK\" >> /etc/ovik-hub-lite.conf.new\n"
                "[ -n \"$OVIK_KEEP\" ] && printf '%s\\n' \"$OVIK_KEEP\" >> /etc/ovik-hub-lite.conf.new\n"
                "chmod 600 /etc/ovik-hub-lite.conf.new\n"
                "mv -f /etc/ovik-hub-lite.conf.new /etc/ovik-hub-lite.conf\n");
}

// Three lines end in a blank and a CR, with different outcomes. The first keeps both, the token
// line loses them together with its leading blanks, and the last loses them only because they end
// the text.
TEST(HubLiteConfWriter, WritesTheTokenLineAsItIsComparedAndLeavesTheRestAsSupplied) {
  const std::string script = hub_lite_conf_writer("  A=1 \r\n \t" + token + " \r\nB=2 \r\n");
  EXPECT_NE(script.find("<<'OVIK_EOF_7f3a'\n  A=1 \r\n" + token + "\nB=2\nOVIK_EOF_7f3a\n"), std::string::npos)
      << script;
}

// Builds the expected text from the writer's own output, so this test covers only what staging
// adds: the backup in front, the confirmation after it and the function around both.
TEST(StageHubLiteConf, BacksUpOrRecordsNoneThenWritesAndConfirms) {
  const std::string text = token + "\n";
  const std::string script = stage_hub_lite_conf(text);
  const std::string head =
      "rm -f /tmp/sw-prev-hub-lite.conf /tmp/sw-prev-hub-lite.absent || exit 1\n"
      "if [ -f /etc/ovik-hub-lite.conf ]; then cp -p /etc/ovik-hub-lite.conf /tmp/sw-prev-hub-lite.conf || exit 1; "
      "else : > /tmp/sw-prev-hub-lite.absent || exit 1; fi\n";
  EXPECT_EQ(script,
            "ovik_stage_conf() {\n" + head + hub_lite_conf_writer(text) + "echo SW_CONF_STAGED\n}\novik_stage_conf\n");
}

// The scripts run by the router's own shell (busybox), over SSH, as the commands run them.
class HubLiteConfOnRouter : public ::testing::Test {
 protected:
  // The skip macro returns from this function only, not from the test that called it. `router_`
  // then stays null, which is why each test looks at it before going on.
  void start(FakeSshRouterOptions options = {}) {
    SKIP_UNLESS_FAKE_ROUTERS_RUN();
    router_ = std::make_unique<FakeSshRouter>(std::move(options));
  }
  // Goes through SSH with the router's password, as the real commands do. `input` becomes the
  // command's standard input, which is how "sh -s" gets its script. A failed connection is
  // reported here and gives an empty string.
  std::string run(const std::string& command, std::optional<std::string> input = std::nullopt) {
    auto output = bed_.run_command(router_->address(), router_->password(), command, std::move(input));
    EXPECT_TRUE(output) << output.error();
    return output.value_or("");
  }
  std::string file(const std::string& path = "/etc/ovik-hub-lite.conf") {
    return router_->shell("cat '" + path + "' 2>/dev/null || echo '<none>'");
  }
  // The permission bits in octal, followed by stat's line feed, as in "600\n".
  std::string mode(const std::string& path = "/etc/ovik-hub-lite.conf") {
    return router_->shell("stat -c %a '" + path + "'");
  }

  RouterSshTestBed bed_;
  std::unique_ptr<FakeSshRouter> router_;
};

// Both the old values and the new text contain percent signs and backslashes, which would change
// if either were used as a printf format.
TEST_F(HubLiteConfOnRouter, TheWriterCarriesTheOldKeysAndWritesTheTextVerbatim) {
  FakeSshRouterOptions options;
  // Only some of these lines may survive. The indented HUB_NAME does not match because the pattern
  // starts at the beginning of the line, the GPS and AT lines are not on the list, and of the two
  // MGMT_KEY lines the last one counts.
  options.files = {{"/etc/ovik-hub-lite.conf",
                    "DEVICE_TOKEN=\"old\"\n"
                    "MGMT_KEY=first\n"
                    "SHELLY_SECRET=s%n\\t3\n"
                    "MGMT_KEY=last%s\\n\n"
                    "  HUB_NAME=indented\n"
                    "HUB_NAME=Sea Otter\n"
                    "GPS_SOURCE=nmea\n"
                    "GPS_DEVICE=/dev/ttyUSB0\n"
                    "AT_PORT=/dev/ttyUSB2\n"
                    "LINKTAP_ALLOWED=1\n"}};
  start(options);
  if (!router_) return;
  // What a shell would expand, end or split, and what printf would format, all reach the file.
  const std::string payload =
      "NOTE=$(reboot) `reboot` ${HOME} \\$x\n"
      "QUOTES='single' \"double\"; rm -rf /\n"
      "FORMAT=%n%s%d\\n\\\\\n"
      "  " +
      token + " \r\n" +
      "MGMT_KEY=supplied\n"
      "\n\n";
  EXPECT_EQ(run("sh -s", hub_lite_conf_writer(payload)), "");
  // The carried lines follow the text: first the management key, then the others in the order of
  // the old file. A MGMT_KEY in the supplied text is left alone, so the carried one stands after
  // it.
  EXPECT_EQ(file(),
            "NOTE=$(reboot) `reboot` ${HOME} \\$x\n"
            "QUOTES='single' \"double\"; rm -rf /\n"
            "FORMAT=%n%s%d\\n\\\\\n" +
                token +
                "\n"
                "MGMT_KEY=supplied\n"
                // The value of the last MGMT_KEY line, once.
                "MGMT_KEY=last%s\\n\n"
                "SHELLY_SECRET=s%n\\t3\n"
                "HUB_NAME=Sea Otter\n"
                "LINKTAP_ALLOWED=1\n");
  EXPECT_EQ(mode(), "600\n");
  // The rename used the temporary file up.
  EXPECT_EQ(file("/etc/ovik-hub-lite.conf.new"), "<none>\n");
}

// With no old file, sed and grep find nothing to read; neither may stop the script or add a line.
TEST_F(HubLiteConfOnRouter, WithoutAnOldFileOrAManagementKeyTheFileIsTheTextAlone) {
  start();
  if (!router_) return;
  EXPECT_EQ(run("sh -s", hub_lite_conf_writer(token + "\n\n")), "");
  EXPECT_EQ(file(), token + "\n");
  EXPECT_EQ(mode(), "600\n");
  // A last MGMT_KEY line without a value carries no key.
  router_->shell("printf 'MGMT_KEY=m\\nMGMT_KEY=\\n' > /etc/ovik-hub-lite.conf");
  // The writer takes the last value even when it is empty and does not fall back to "m" from the
  // line before.
  EXPECT_EQ(run("sh -s", hub_lite_conf_writer(token)), "");
  EXPECT_EQ(file(), token + "\n");
}

TEST_F(HubLiteConfOnRouter, StagingKeepsTheLiveFileAndTheRestorePutsItBack) {
  FakeSshRouterOptions options;
  options.files = {{"/etc/ovik-hub-lite.conf", "DEVICE_TOKEN=\"old\"\nMGMT_KEY=m1\n"}};
  start(options);
  if (!router_) return;
  // A mode other than the writer's 600, so that the backup can be seen to keep the live file's
  // mode.
  router_->shell("chmod 640 /etc/ovik-hub-lite.conf");
  EXPECT_EQ(run("sh -s", stage_hub_lite_conf(token)), "SW_CONF_STAGED\n");
  EXPECT_EQ(file(), token + "\nMGMT_KEY=m1\n");
  EXPECT_EQ(file("/tmp/sw-prev-hub-lite.conf"), "DEVICE_TOKEN=\"old\"\nMGMT_KEY=m1\n");
  EXPECT_EQ(mode("/tmp/sw-prev-hub-lite.conf"), "640\n");
  // Staging leaves either the backup or this record, not both.
  EXPECT_EQ(file("/tmp/sw-prev-hub-lite.absent"), "<none>\n");

  // Sent as the command itself, without any input, since the restore is a single line.
  EXPECT_EQ(run(std::string(HUB_LITE_CONF_RESTORE)), "SW_CONF_RESTORED\n");
  EXPECT_EQ(file(), "DEVICE_TOKEN=\"old\"\nMGMT_KEY=m1\n");
  // The restore moves the backup, so running it again would find neither record and leave the live
  // file alone.
  EXPECT_EQ(file("/tmp/sw-prev-hub-lite.conf"), "<none>\n");
}

// Here the restore has to delete a file: the router had none, so the one that staging wrote must
// go, and the record with it.
TEST_F(HubLiteConfOnRouter, StagingOnARouterWithoutAFileRecordsThatAndTheRestoreRemovesIt) {
  start();
  if (!router_) return;
  // A backup left behind by an earlier run is not taken for this router's file.
  router_->shell("echo stale > /tmp/sw-prev-hub-lite.conf");
  EXPECT_EQ(run("sh -s", stage_hub_lite_conf(token)), "SW_CONF_STAGED\n");
  EXPECT_EQ(file(), token + "\n");
  EXPECT_EQ(file("/tmp/sw-prev-hub-lite.conf"), "<none>\n");
  EXPECT_EQ(run(std::string(HUB_LITE_CONF_RESTORE)), "SW_CONF_RESTORED\n");
  EXPECT_EQ(file(), "<none>\n");
  EXPECT_EQ(file("/tmp/sw-prev-hub-lite.absent"), "<none>\n");
}

// By the time cp fails, staging has removed both old records and made no new one. The restore must
// read that as "nothing was changed" and leave the live file in place.
TEST_F(HubLiteConfOnRouter, AFailedBackupStopsTheStagingAndTheRestoreKeepsTheLiveFile) {
  FakeSshRouterOptions options;
  options.files = {{"/etc/ovik-hub-lite.conf", "DEVICE_TOKEN=\"old\"\nMGMT_KEY=keep-me\n"}};
  // Replaces the router's cp with one that only fails, as on a full disk.
  options.tools = {{"cp", "#!/bin/ash\necho 'cp: write error: No space left on device' >&2\nexit 1\n"}};
  start(options);
  if (!router_) return;
  const std::string output = run("sh -s", stage_hub_lite_conf(token));
  // The confirmation comes after the writer's last step, so its absence tells a caller that
  // staging did not finish.
  EXPECT_EQ(output.find("SW_CONF_STAGED"), std::string::npos) << output;
  EXPECT_EQ(file(), "DEVICE_TOKEN=\"old\"\nMGMT_KEY=keep-me\n");
  EXPECT_EQ(run(std::string(HUB_LITE_CONF_RESTORE)), "SW_CONF_RESTORED\n");
  EXPECT_EQ(file(), "DEVICE_TOKEN=\"old\"\nMGMT_KEY=keep-me\n");
}

// chmod is the last step before the rename, so a failure there shows that the live file stays
// untouched up to the very end.
TEST_F(HubLiteConfOnRouter, AFailingStepLeavesTheOldFileInPlace) {
  FakeSshRouterOptions options;
  options.files = {{"/etc/ovik-hub-lite.conf", "DEVICE_TOKEN=\"old\"\n"}};
  options.tools = {{"chmod", "#!/bin/ash\nexit 1\n"}};
  start(options);
  if (!router_) return;
  // The output does not matter here; what counts is the live file afterwards.
  run("sh -s", hub_lite_conf_writer(token));
  EXPECT_EQ(file(), "DEVICE_TOKEN=\"old\"\n");
}

}  // namespace
}  // namespace app::router_ssh
