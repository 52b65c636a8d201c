/*
 * Puts a new system image on a router over SSH, or rehearses everything short of the flash in a
 * dry run. A call's arguments are gathered into one FlashInputs, checked in full, and only then is
 * the image downloaded into memory and the router contacted. The router steps run strictly in
 * order over one session, each going ahead only if the one before it passed, and the first refusal
 * becomes the answer. One flag, passed by reference through the steps, decides whether the router
 * is tidied up afterwards.
 */
#include "app/router_ssh/sw_os_flash.hpp"

#include <limits>

#include <fmt/format.h>

#include "app/router_ssh/handoff_reader.hpp"
#include "app/router_ssh/hub_lite_conf.hpp"
#include "app/router_ssh/router_command_frame.hpp"
#include "app/router_ssh/router_os_download.hpp"
#include "app/router_ssh/ssh_run.hpp"
#include "common/sha256.hpp"

namespace app::router_ssh {
namespace {

// Accepts 1 to 64 characters from lower-case letters, digits, comma, hyphen, dot and underscore.
// So "acme,ax-1" passes, while "Acme", a space or a slash fails. The explicit ranges keep the
// answer independent of the locale.
bool is_board_name(std::string_view board) {
  if (board.empty() || board.size() > 64) return false;
  for (const char c : board) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ',' || c == '-' || c == '.' || c == '_')) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Returns the shell command that will run the reader, not just a verdict: "wan" gives
// "UPLINK_ROLE=wan sh -s", and an empty role gives plain "sh -s", leaving the variable unset. Only
// two fixed words can reach the command line, so no quoting is needed. The -s makes the shell take
// its script from standard input, where the reader is sent.
std::expected<std::string, std::string> check_uplink_role(std::string_view role) {
  if (role == "lan" || role == "wan") return fmt::format("UPLINK_ROLE={} sh -s", role);
  if (role.empty()) return std::string("sh -s");
  return std::unexpected(std::string("The uplink role must be lan or wan."));
}

std::expected<std::string, std::string> check_flash_inputs(const FlashInputs& inputs,
                                                           const FlashReferences& references) {
  const std::string reader_digest = common::sha256_hex(references.reader);
  // Three digests must agree: the one computed from the reader's text, the pin, and the one the
  // caller expects. The length tests stop an empty or cut-off pin from passing merely because the
  // caller sent the same text.
  if (reader_digest.size() != 64 || reader_digest != references.reader_pin || inputs.reader_sha256.size() != 64 ||
      inputs.reader_sha256 != references.reader_pin) {
    return std::unexpected(std::string(
        "This app's copy of the Saltwhistler OS handoff reader does not match its pinned checksum — refusing to run "
        "it."));
  }
  auto reader_command = check_uplink_role(inputs.uplink_role);
  if (!reader_command) return reader_command;
  if (!is_board_name(inputs.board)) return std::unexpected(std::string("That board name is not valid."));
  if (!common::is_sha256_hex(inputs.sha256))
    return std::unexpected(std::string("The manifest's checksum is not a sha256."));
  if (inputs.size < 1 || inputs.size > MAX_ROUTER_OS_IMAGE_SIZE) {
    return std::unexpected(std::string("The manifest's image size is not plausible."));
  }
  // The empty prefix is refused by itself because every string starts with an empty one. The ".."
  // test is needed since a URL can begin with the prefix and still climb out of it, as prefix +
  // "../other" does; it also refuses a harmless name with two dots in a row.
  if (references.release_prefix.empty() || !inputs.image_url.starts_with(references.release_prefix) ||
      inputs.image_url.find("..") != std::string::npos) {
    return std::unexpected(std::string("The manifest names an image outside Saltwhistler OS's releases."));
  }
  // A dry run never stages this configuration on the router, so it is not checked then.
  if (!inputs.dry_run) {
    if (auto refused = check_hub_lite_config(inputs.hub_lite_config)) return std::unexpected(std::move(*refused));
  }
  return reader_command;
}

}  // namespace app::router_ssh

namespace app::router_ssh {
namespace {

bool holds(std::string_view text, std::string_view marker) {
  return text.find(marker) != std::string_view::npos;
}

// Steps on the router after the connection; whether the clean-up must follow is set on the way.
boost::asio::awaitable<std::expected<std::string, std::string>> flash_steps(RouterSshSession& session,
                                                                            const FlashInputs& inputs,
                                                                            const std::string& reader_command,
                                                                            std::string_view reader,
                                                                            std::string_view image, bool& clean_up) {
  // While the probe runs the flag is still false, so a router refused here is sent no clean-up
  // command.
  auto probe = co_await ssh_run(session, std::string(FLASH_PROBE_COMMAND));
  if (!probe) co_return std::unexpected(std::move(probe.error()));
  if (auto refused = check_router_probe(probe->text, inputs.board, inputs.size)) {
    co_return std::unexpected(std::move(*refused));
  }

  // Set before the first step that may leave something behind, so that each early return below
  // still leads to the clean-up in flash_on_router.
  clean_up = true;
  if (!inputs.dry_run) {
    const std::string staging = stage_hub_lite_conf(inputs.hub_lite_config);
    auto staged = co_await ssh_run(session, "sh -s", std::string_view(staging));
    // A failed command and a missing marker count alike, since the script may have run in part;
    // the restore is sent in both cases and its own result is ignored.
    if (!staged || !holds(staged->text, "SW_CONF_STAGED")) {
      co_await ssh_run(session, std::string(HUB_LITE_CONF_RESTORE));
      co_return std::unexpected(
          std::string("The router's cloud key could not be written for the handoff — nothing was flashed."));
    }
  }
  // A failure is held back until the restore below has been sent; returning at once would leave
  // the staged configuration in place.
  auto gathered = co_await ssh_run(session, reader_command, reader);
  // The live configuration is the router's own again, whatever the reader did.
  if (!inputs.dry_run) co_await ssh_run(session, std::string(HUB_LITE_CONF_RESTORE));
  if (!gathered) co_return std::unexpected(std::move(gathered.error()));
  const std::string summary(trim_white_space(gathered->text));

  auto archive = co_await ssh_run(session, std::string(FLASH_ARCHIVE_CHECK_COMMAND));
  if (!archive) co_return std::unexpected(std::move(archive.error()));
  if (auto refused = check_handoff_archive(archive->text, gathered->text, inputs.dry_run)) {
    co_return std::unexpected(std::move(*refused));
  }
  // The image travels as the command's standard input. Success here only means the command ran, so
  // the copy is then checked against the manifest's checksum.
  auto uploaded = co_await ssh_run(session, std::string(FLASH_UPLOAD_COMMAND), image);
  if (!uploaded) co_return std::unexpected(std::move(uploaded.error()));
  auto verified = co_await ssh_run(session, std::string(FLASH_VERIFY_COMMAND));
  if (!verified) co_return std::unexpected(std::move(verified.error()));
  if (!uploaded_copy_intact(verified->text, inputs.sha256)) {
    co_return std::unexpected(std::string("The image did not arrive on the router intact — nothing was flashed."));
  }
  auto tested = co_await ssh_run(session, std::string(FLASH_TEST_COMMAND));
  if (!tested) co_return std::unexpected(std::move(tested.error()));
  if (auto refused = check_image_test(tested->text)) co_return std::unexpected(std::move(*refused));

  // A dry run ends with the image uploaded and tested but not started; the flag is still true, so
  // the clean-up follows.
  if (inputs.dry_run) co_return "SW_DRY_RUN_OK\n" + summary;
  auto started = co_await ssh_run(session, std::string(FLASH_START_COMMAND));
  if (!started) co_return std::unexpected(std::move(started.error()));
  // From here on the upgrade may be under way, and it needs the image and the archive.
  clean_up = false;
  if (!holds(started->text, "SW_FLASH_STARTED")) {
    // The start went out; a connection lost before the confirmation came back says nothing about
    // whether the upgrade began.
    co_return std::unexpected(std::string(FLASH_NOT_CONFIRMED));
  }
  co_return "SW_FLASH_STARTED\n" + summary;
}

}  // namespace

// The reader is only a view, so the caller must keep its text alive until this coroutine finishes;
// the other parameters are held by value.
boost::asio::awaitable<std::expected<std::string, std::string>> flash_on_router(RouterSshContext context,
                                                                                FlashInputs inputs,
                                                                                std::string reader_command,
                                                                                std::string_view reader,
                                                                                std::string image) {
  auto session = co_await ssh_connect(std::move(context), inputs.host, inputs.port, inputs.password);
  if (!session) co_return std::unexpected(std::move(session.error()));
  bool clean_up = false;
  auto result = co_await flash_steps(*session, inputs, reader_command, reader, image, clean_up);
  // The clean-up's result is dropped, so the caller sees the outcome of the steps themselves.
  if (clean_up) co_await ssh_run(*session, std::string(FLASH_CLEAN_UP_COMMAND));
  // The router's host key stays recorded: the hand-off carries it into the new system, and
  // whatever else answers at the address while the router restarts must not be trusted with the
  // admin password.
  session = std::unexpected(std::string());
  co_return result;
}

}  // namespace app::router_ssh

namespace app::router_ssh {

// The two constants must stay equal; changing one alone stops the build.
static_assert(RouterSshLimits{}.download_time_limit == ROUTER_OS_DOWNLOAD_TIME_LIMIT);

std::string_view router_os_release_prefix() {
  return OVIK_ROUTER_OS_RELEASE_PREFIX;
}

boost::asio::awaitable<std::expected<std::string, std::string>> flash_router_os(
    RouterSshContext context, FlashInputs inputs, std::optional<FlashReferences> references) {
  const FlashReferences built_in{HANDOFF_READER, HANDOFF_READER_SHA256, router_os_release_prefix()};
  // Both candidates live in this coroutine's frame, so the reader view handed on below stays valid
  // across the waits.
  const FlashReferences& refs = references ? *references : built_in;
  // No traffic at all until every input has passed.
  auto reader_command = check_flash_inputs(inputs, refs);
  if (!reader_command) co_return std::unexpected(std::move(reader_command.error()));
  // Fetched before connecting, so a failed download ends the call with the router untouched.
  auto image = co_await download_router_os_image(context.executor, inputs.image_url, inputs.size, inputs.sha256,
                                                 context.limits.download_time_limit);
  if (!image) co_return std::unexpected(std::move(image.error()));
  co_return co_await flash_on_router(std::move(context), std::move(inputs), std::move(*reader_command), refs.reader,
                                     std::move(*image));
}

boost::asio::awaitable<Answer> sw_os_flash(RouterSshContext context, const CallArgs& args) {
  auto read = read_args(args, text_arg("host"), text_arg("password"), port_arg(), text_arg("board"),
                        text_arg("imageUrl"), text_arg("sha256"), u64_arg("size"), text_arg("uplinkRole"),
                        text_arg("readerSha256"), text_arg("hubLiteConfig"), boolean_arg("dryRun"));
  if (!read) co_return std::unexpected(std::move(read.error()));
  FlashInputs inputs;
  // The order must match the argument list above exactly. Most of the fields are strings, so
  // swapping two, such as host and password, would still compile.
  std::tie(inputs.host, inputs.password, inputs.port, inputs.board, inputs.image_url, inputs.sha256, inputs.size,
           inputs.uplink_role, inputs.reader_sha256, inputs.hub_lite_config, inputs.dry_run) = std::move(*read);
  auto result = co_await flash_router_os(std::move(context), std::move(inputs));
  co_return text_answer(std::move(result));
}

}  // namespace app::router_ssh
