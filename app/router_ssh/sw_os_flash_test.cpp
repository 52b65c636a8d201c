/*
 * Checks the flash's decisions as plain functions over text, so no router, network or release host
 * takes part. The input checks get a complete set of good inputs with one thing broken and must
 * answer with that check's sentence, or with the reader's command when all is well. The other
 * tests feed in what a router might print at a step and expect either no refusal or the exact
 * sentence for the user. Limits are tried on both sides, since the last accepted and first refused
 * values are where a change would go unnoticed.
 */
#include "app/router_ssh/sw_os_flash.hpp"

#include <cctype>
#include <functional>

#include <gtest/gtest.h>

#include "common/sha256.hpp"

namespace app::router_ssh {
namespace {

using common::sha256_hex;

const std::string reader = "#!/bin/sh\necho reader\n";
// Ends in "/", as the real prefix does; without it a sibling folder whose name merely begins the
// same way would count as inside the releases.
const std::string prefix = "https://releases.example.test/router-os/";
// Only the form counts here, 64 lower-case hexadecimal digits, because no image is hashed in these
// tests.
const std::string image_sha = std::string(64, 'a');

// Passes every check on a dry run and on a real flash, so a case that changes one field is refused
// for that field alone.
FlashInputs good_inputs(bool dry_run) {
  FlashInputs inputs;
  inputs.host = "192.168.8.1";
  inputs.board = "glinet,gl-mt3000";
  inputs.image_url = prefix + "1.4.0/gl-mt3000.bin";
  inputs.sha256 = image_sha;
  inputs.size = 1000;
  inputs.uplink_role = "wan";
  inputs.reader_sha256 = sha256_hex(reader);
  inputs.hub_lite_config = "DEVICE_TOKEN=\"abc\"\n";
  inputs.dry_run = dry_run;
  return inputs;
}

// An empty role is valid and leaves the variable out. The accepted role becomes part of a shell
// command on the router, so only exact words pass: "lan;reboot" would otherwise run a second
// command.
TEST(CheckUplinkRole, GivesTheReadersCommand) {
  EXPECT_EQ(check_uplink_role("lan").value(), "UPLINK_ROLE=lan sh -s");
  EXPECT_EQ(check_uplink_role("wan").value(), "UPLINK_ROLE=wan sh -s");
  EXPECT_EQ(check_uplink_role("").value(), "sh -s");
  for (const char* role : {"LAN", " lan", "wwan", "lan;reboot"}) {
    EXPECT_EQ(check_uplink_role(role).error(), "The uplink role must be lan or wan.") << role;
  }
}

// In the first case "  SW_MEM= 123 \r" is trimmed, loses its prefix and is trimmed again to "123",
// and the later 9 is ignored. An empty value and a missing line stay distinct, which the probe's
// refusal needs to report the board as '' or 'unknown'.
TEST(FindMarkerValue, TakesTheFirstTrimmedLineWithThePrefix) {
  EXPECT_EQ(find_marker_value("x\n  SW_MEM= 123 \r\nSW_MEM=9\n", "SW_MEM="), "123");
  EXPECT_EQ(find_marker_value("SW_BOARD=\n", "SW_BOARD="), "");
  EXPECT_EQ(find_marker_value("NOT_SW_MEM=1\n", "SW_MEM="), std::nullopt);
  EXPECT_EQ(find_marker_value("", "SW_MEM="), std::nullopt);
}

// Drops blank lines and those that begin with the marker, but keeps a line with the marker further
// in, since that is the firmware's text. The carriage return goes with the line's end while the
// blanks around the message stay.
TEST(StripTestExitLines, KeepsTheMessageLinesUntrimmed) {
  EXPECT_EQ(strip_test_exit_lines("  Image check failed \r\n\n  \nSW_TEST_EXIT=1\n x SW_TEST_EXIT=1\n"),
            (std::vector<std::string>{"  Image check failed ", " x SW_TEST_EXIT=1"}));
  EXPECT_TRUE(strip_test_exit_lines("SW_TEST_EXIT=0\n").empty());
}

TEST(CheckFlashInputs, RefusesInTheirOrderBeforeAnyDownload) {
  // Kept in a variable because `FlashReferences` holds only views: a digest made inside the
  // initializer would be gone before the loop reads it.
  const std::string reader_pin = sha256_hex(reader);
  const FlashReferences references{reader, reader_pin, prefix};
  struct Case {
    const char* what;
    std::function<void(FlashInputs&)> change;
    std::string sentence;
  };
  const std::string pin =
      "This app's copy of the Saltwhistler OS handoff reader does not match its pinned checksum — "
      "refusing to run it.";
  const std::string outside = "The manifest names an image outside Saltwhistler OS's releases.";
  // The first case also breaks the role, to show that the pin is checked before it. A board of 65
  // characters is one too many, and 67108865 is one byte over 64 MiB. "x..bin" climbs nowhere but
  // is refused as well, because the rule is simply that no two dots stand together.
  const Case cases[] = {
      {"the pin in upper case, before anything else",
       [](FlashInputs& in) {
         for (auto& c : in.reader_sha256) c = static_cast<char>(std::toupper(c));
         in.uplink_role = "LAN";
       },
       pin},
      {"another pin", [](FlashInputs& in) { in.reader_sha256 = sha256_hex("other"); }, pin},
      {"an upper-case role", [](FlashInputs& in) { in.uplink_role = "LAN"; }, "The uplink role must be lan or wan."},
      {"an empty board", [](FlashInputs& in) { in.board = ""; }, "That board name is not valid."},
      {"a board of 65", [](FlashInputs& in) { in.board = std::string(65, 'a'); }, "That board name is not valid."},
      {"an upper-case board", [](FlashInputs& in) { in.board = "GL-MT3000"; }, "That board name is not valid."},
      {"a board with a blank", [](FlashInputs& in) { in.board = "gl mt3000"; }, "That board name is not valid."},
      {"an upper-case checksum", [](FlashInputs& in) { in.sha256 = std::string(64, 'A'); },
       "The manifest's checksum is not a sha256."},
      {"a short checksum", [](FlashInputs& in) { in.sha256 = std::string(63, 'a'); },
       "The manifest's checksum is not a sha256."},
      {"size 0", [](FlashInputs& in) { in.size = 0; }, "The manifest's image size is not plausible."},
      {"one byte over 64 MiB", [](FlashInputs& in) { in.size = 67108865; },
       "The manifest's image size is not plausible."},
      {"plain http", [](FlashInputs& in) { in.image_url = "http://releases.example.test/router-os/1.4.0/x.bin"; },
       outside},
      {"a climb out", [](FlashInputs& in) { in.image_url = prefix + "1.4.0/../../../x.bin"; }, outside},
      {"two dots anywhere", [](FlashInputs& in) { in.image_url = prefix + "1.4.0/x..bin"; }, outside},
      {"the prefix cut short", [](FlashInputs& in) { in.image_url = prefix.substr(0, prefix.size() - 1); }, outside},
      {"a configuration without a token", [](FlashInputs& in) { in.hub_lite_config = "HUB_NAME=x\n"; },
       "The configuration carries no device token."},
  };
  for (const auto& c : cases) {
    // Starts from a real flash, as the case without a token would pass on a dry run.
    auto inputs = good_inputs(false);
    c.change(inputs);
    EXPECT_EQ(check_flash_inputs(inputs, references).error(), c.sentence) << c.what;
  }

  // The largest values still accepted: exactly 64 MiB, and a board of 60 + 4 = 64 characters that
  // includes each punctuation mark allowed here.
  auto biggest = good_inputs(false);
  biggest.size = 67108864;
  biggest.board = std::string(60, 'a') + ",-._";
  EXPECT_EQ(check_flash_inputs(biggest, references).value(), "UPLINK_ROLE=wan sh -s");
  // A dry run leaves the configuration unread.
  auto rehearsal = good_inputs(true);
  rehearsal.hub_lite_config = "";
  rehearsal.uplink_role = "";
  EXPECT_EQ(check_flash_inputs(rehearsal, references).value(), "sh -s");
  // A build without a release prefix refuses every image.
  EXPECT_EQ(check_flash_inputs(good_inputs(true), {reader, sha256_hex(reader), ""}).error(), outside);
  // A reader whose bytes changed without a new pin is refused.
  EXPECT_EQ(check_flash_inputs(good_inputs(true), {"#!/bin/sh\necho changed\n", sha256_hex(reader), prefix}).error(),
            pin);
}

// The image is taken as 1000 bytes, so 3001 bytes of free memory pass and 3000 do not.
TEST(CheckRouterProbe, WantsTheBoardAndMoreThanThreeTimesTheImageInMemory) {
  const std::string memory =
      "The router does not have enough free memory to hold the image — reboot it and try again. "
      "Nothing was changed on it.";
  struct Case {
    std::string output;
    std::optional<std::string> refusal;
  };
  // Memory that cannot be read as a whole number counts as too little: an empty value, a lone "+",
  // "3.1e9", and a number beyond 64 bits, which must not wrap round or pass as plenty. A leading
  // "+" before digits is accepted.
  const Case cases[] = {
      {"SW_BOARD=glinet,gl-mt3000\nSW_MEM=3001\n", std::nullopt},
      {"SW_BOARD= glinet,gl-mt3000 \r\nSW_MEM=+3001\n", std::nullopt},
      {"SW_BOARD=glinet,gl-mt3000\nSW_MEM=3000\n", memory},
      {"SW_BOARD=glinet,gl-mt3000\nSW_MEM=\n", memory},
      {"SW_BOARD=glinet,gl-mt3000\nSW_MEM=+\n", memory},
      {"SW_BOARD=glinet,gl-mt3000\nSW_MEM=3.1e9\n", memory},
      {"SW_BOARD=glinet,gl-mt3000\nSW_MEM=99999999999999999999\n", memory},
      {"SW_BOARD=glinet,gl-mt3000\n", memory},
      {"SW_BOARD=glinet,gl-ar750\nSW_MEM=9999999\n",
       "This router reports board 'glinet,gl-ar750', not 'glinet,gl-mt3000' — nothing was changed on it."},
      {"SW_BOARD=\nSW_MEM=9999999\n",
       "This router reports board '', not 'glinet,gl-mt3000' — nothing was changed on it."},
      {"SW_MEM=9999999\n", "This router reports board 'unknown', not 'glinet,gl-mt3000' — nothing was changed on it."},
  };
  for (const auto& c : cases) EXPECT_EQ(check_router_probe(c.output, "glinet,gl-mt3000", 1000), c.refusal) << c.output;
}

// The arguments are the archive check's output, the reader's output and whether this is a dry run.
// The site file is required in both modes, the agent's configuration only on a real flash, since a
// dry run does not stage one.
TEST(CheckHandoffArchive, WantsTheSiteFileAndOnARealFlashTheAgentsConfiguration) {
  const std::string key = "The router's cloud key did not make it into the handoff — nothing was flashed.";
  EXPECT_EQ(check_handoff_archive("SW_HANDOFF_OK\nSW_HANDOFF_CONF\n", "", false), std::nullopt);
  EXPECT_EQ(check_handoff_archive("SW_HANDOFF_OK\n", "", false), key);
  EXPECT_EQ(check_handoff_archive("SW_HANDOFF_OK\n", "", true), std::nullopt);
  // Quotes the reader's last line, trimmed, as the reason.
  EXPECT_EQ(check_handoff_archive("", "wifi: 1\nhandoff incomplete \n", true),
            "The router's settings could not be gathered for the handoff (handoff incomplete) — nothing was flashed.");
  // A blank last line gives no reason, and the "done" before it is not used instead. The
  // configuration's marker does not make up for the missing site marker.
  EXPECT_EQ(check_handoff_archive("SW_HANDOFF_CONF\n", "done\n  \n", false),
            "The router's settings could not be gathered for the handoff — nothing was flashed.");
  EXPECT_EQ(check_handoff_archive("", "", false),
            "The router's settings could not be gathered for the handoff — nothing was flashed.");
}

// `sha256sum` prints the digest, two blanks and the file's name, so only the first word counts. It
// must match as a whole: the digest with one more character fails, and so does the empty output of
// a router without the tool.
TEST(UploadedCopyIntact, ComparesTheFirstWord) {
  EXPECT_TRUE(uploaded_copy_intact(image_sha + "  /tmp/sw-os.bin\n", image_sha));
  EXPECT_TRUE(uploaded_copy_intact("\n " + image_sha + "\n", image_sha));
  EXPECT_FALSE(uploaded_copy_intact(std::string(64, 'b') + "  /tmp/sw-os.bin\n", image_sha));
  EXPECT_FALSE(uploaded_copy_intact("", image_sha));
  EXPECT_FALSE(uploaded_copy_intact(image_sha + "0  /tmp/sw-os.bin\n", image_sha));
}

// Only the exact text "0" passes. "00" or no exit line at all is a rejection, so a test that was
// cut off cannot count as a success.
TEST(CheckImageTest, PassesOnExitCodeZeroAndQuotesTheMessagesOtherwise) {
  const std::string rejected = "The router's firmware rejected the image for this hardware";
  EXPECT_EQ(check_image_test("  SW_TEST_EXIT=0  \n"), std::nullopt);
  EXPECT_EQ(check_image_test("Device glinet not supported\nImage check failed.\nSW_TEST_EXIT=1\n"),
            rejected + ": Device glinet not supported Image check failed. — nothing was flashed.");
  EXPECT_EQ(check_image_test(""), rejected + " — nothing was flashed.");
  EXPECT_EQ(check_image_test("SW_TEST_EXIT=00\n"), rejected + " — nothing was flashed.");
  // At most 200 characters of the messages, counted as characters.
  std::string accents;
  // Each of these characters takes two bytes, so the limit of 200 characters keeps 400 of the 500
  // bytes. Cutting at 200 bytes would show only 100 characters, and with other text could split
  // one in the middle.
  for (int i = 0; i < 250; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(check_image_test(accents + "\nSW_TEST_EXIT=1\n"),
            rejected + ": " + accents.substr(0, 400) + " — nothing was flashed.");
}

}  // namespace
}  // namespace app::router_ssh
