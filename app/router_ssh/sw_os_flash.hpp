#pragma once

// Flashing the product's router OS onto a router on its stock firmware: the checks of the
// inputs before any network traffic, and the decisions the flash takes on what the router
// printed at each step (its board and memory, the hand-off archive, the uploaded copy, the
// firmware's image test), and the procedure and command that run them.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "app/base/native_call.hpp"
#include "app/router_ssh/flash_readers.hpp"
#include "app/router_ssh/router_ssh.hpp"

namespace app::router_ssh {

// The largest image the router can take in memory.
inline constexpr std::uint64_t MAX_ROUTER_OS_IMAGE_SIZE = 67108864;
// The eleven inputs of a flash, as the command decodes them.
struct FlashInputs {
  std::string host;
  std::string password;
  std::optional<std::uint16_t> port;
  std::string board;
  std::string image_url;
  std::string sha256;
  std::uint64_t size = 0;
  std::string uplink_role;
  std::string reader_sha256;
  std::string hub_lite_config;
  bool dry_run = true;
};

// What the flash's checks compare the inputs with: the built-in hand-off reader and its pinned
// digest, and the prefix under which the router OS releases are published.
struct FlashReferences {
  std::string_view reader;
  std::string_view reader_pin;
  std::string_view release_prefix;
};

// The command the hand-off reader runs under: "UPLINK_ROLE=lan sh -s", "UPLINK_ROLE=wan sh -s",
// or "sh -s" for no role; else the refusal.
std::expected<std::string, std::string> check_uplink_role(std::string_view role);

// The checks made before anything is downloaded, in order: the reader's pin, the uplink role,
// the board, the checksum's form, the size, the image's address and (on a real flash) the agent
// configuration. The reader's command, or the first refusal.
std::expected<std::string, std::string> check_flash_inputs(const FlashInputs& inputs,
                                                           const FlashReferences& references);

// What the flash runs on the router besides its scripts.
inline constexpr std::string_view FLASH_PROBE_COMMAND =
    R"sh(echo "SW_BOARD=$(cat /tmp/sysinfo/board_name 2>/dev/null)"; )sh"
    R"sh(echo "SW_MEM=$(awk '/^MemAvailable:/{print $2 * 1024}' /proc/meminfo 2>/dev/null)")sh";
inline constexpr std::string_view FLASH_ARCHIVE_CHECK_COMMAND =
    "[ -s /tmp/sw-handoff.tgz ] && tar tzf /tmp/sw-handoff.tgz 2>/dev/null | grep -q 'etc/sw/site.json' && echo "
    "SW_HANDOFF_OK; tar tzf /tmp/sw-handoff.tgz 2>/dev/null | grep -qx 'etc/ovik-hub-lite.conf' && echo "
    "SW_HANDOFF_CONF";
inline constexpr std::string_view FLASH_UPLOAD_COMMAND = "cat > /tmp/sw-os.bin";
inline constexpr std::string_view FLASH_VERIFY_COMMAND = "sha256sum /tmp/sw-os.bin 2>/dev/null";
inline constexpr std::string_view FLASH_TEST_COMMAND =
    R"sh(sysupgrade -T /tmp/sw-os.bin 2>&1; echo "SW_TEST_EXIT=$?")sh";
inline constexpr std::string_view FLASH_START_COMMAND =
    "if command -v setsid >/dev/null 2>&1; then setsid sh -c 'sleep 2; sysupgrade -f /tmp/sw-handoff.tgz "
    "/tmp/sw-os.bin' </dev/null >/dev/null 2>&1 & else (sleep 2; sysupgrade -f /tmp/sw-handoff.tgz /tmp/sw-os.bin) "
    "</dev/null >/dev/null 2>&1 & fi; echo SW_FLASH_STARTED";
// The start was sent and the router did not confirm it: the upgrade may be running.
inline constexpr std::string_view FLASH_NOT_CONFIRMED =
    "The router did not confirm the flash started, but it may be upgrading now — leave it powered on and wait five "
    "minutes before you try again.";
inline constexpr std::string_view FLASH_CLEAN_UP_COMMAND = "rm -f /tmp/sw-os.bin /tmp/sw-handoff.tgz";

// The flash on the router once the image is downloaded and checked: the probe, the staging of
// the agent's configuration with its restore around the hand-off reader, the archive check, the
// upload, its checksum, the firmware's image test, and the detached start (or, on a dry run, the
// removal of what was uploaded). The router's recorded host key stays: the new system starts
// with the same key, which the hand-off carries.
boost::asio::awaitable<std::expected<std::string, std::string>> flash_on_router(RouterSshContext context,
                                                                                FlashInputs inputs,
                                                                                std::string reader_command,
                                                                                std::string_view reader,
                                                                                std::string image);

// The prefix under which the router OS releases are published, as the app was built with: an
// https address ending in "/". Images are only downloaded from below it.
std::string_view router_os_release_prefix();

// The whole flash: the checks, the download and its checks, then the steps on the router. The
// success text ("SW_DRY_RUN_OK" or "SW_FLASH_STARTED", a line feed, the hand-off reader's summary)
// or the sentence for the user. `references` default to the built-in reader, its pin and the
// built-in release prefix.
boost::asio::awaitable<std::expected<std::string, std::string>> flash_router_os(
    RouterSshContext context, FlashInputs inputs, std::optional<FlashReferences> references = std::nullopt);

// `sw_os_flash`: host, password, port, board, imageUrl, sha256, size (unsigned 64-bit),
// uplinkRole, readerSha256, hubLiteConfig (texts) and dryRun (boolean), read in that order, then
// the flash; its text or sentence is the answer.
boost::asio::awaitable<Answer> sw_os_flash(RouterSshContext context, const CallArgs& args);

}  // namespace app::router_ssh
