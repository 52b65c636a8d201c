#include "app/router_ssh/sw_os_flash.hpp"

#include <openssl/evp.h>

#include <limits>

#include <fmt/format.h>

#include "app/router_ssh/handoff_reader.hpp"
#include "app/router_ssh/hub_lite_conf.hpp"
#include "app/router_ssh/router_command_frame.hpp"
#include "app/router_ssh/router_os_download.hpp"
#include "app/router_ssh/ssh_run.hpp"

namespace app::router_ssh {
namespace {

// The lines of an output: the pieces between line feeds, a CR before a line feed going with it,
// and no empty line after a final line feed.
std::vector<std::string_view> lines_of(std::string_view output) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  while (begin < output.size()) {
    std::size_t end = output.find('\n', begin);
    const bool last = end == std::string_view::npos;
    if (last) end = output.size();
    std::string_view line = output.substr(begin, end - begin);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    begin = end + 1;
  }
  return lines;
}

bool is_lower_hex_64(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool is_board_name(std::string_view board) {
  if (board.empty() || board.size() > 64) return false;
  for (const char c : board) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ',' || c == '-' || c == '.' || c == '_')) {
      return false;
    }
  }
  return true;
}

// An optional "+", then one or more decimal digits, within 64 bits.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The first `limit` characters (code points) of UTF-8 text.
std::string_view first_characters(std::string_view text, std::size_t limit) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < limit; ++count) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * size);
  for (unsigned int i = 0; i < size; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

std::expected<std::string, std::string> check_uplink_role(std::string_view role) {
  if (role == "lan" || role == "wan") return fmt::format("UPLINK_ROLE={} sh -s", role);
  if (role.empty()) return std::string("sh -s");
  return std::unexpected(std::string("The uplink role must be lan or wan."));
}

std::optional<std::string> find_marker_value(std::string_view output, std::string_view prefix) {
  for (const auto line : lines_of(output)) {
    const std::string_view trimmed = trim_white_space(line);
    if (trimmed.starts_with(prefix)) return std::string(trim_white_space(trimmed.substr(prefix.size())));
  }
  return std::nullopt;
}

std::vector<std::string> strip_test_exit_lines(std::string_view output) {
  std::vector<std::string> kept;
  for (const auto line : lines_of(output)) {
    if (line.starts_with("SW_TEST_EXIT=") || trim_white_space(line).empty()) continue;
    kept.emplace_back(line);
  }
  return kept;
}

std::expected<std::string, std::string> check_flash_inputs(const FlashInputs& inputs,
                                                           const FlashReferences& references) {
  const std::string reader_digest = sha256_hex(references.reader);
  if (reader_digest.size() != 64 || reader_digest != references.reader_pin || inputs.reader_sha256.size() != 64 ||
      inputs.reader_sha256 != references.reader_pin) {
    return std::unexpected(std::string(
        "This app's copy of the Saltwhistler OS handoff reader does not match its pinned checksum — refusing to run "
        "it."));
  }
  auto reader_command = check_uplink_role(inputs.uplink_role);
  if (!reader_command) return reader_command;
  if (!is_board_name(inputs.board)) return std::unexpected(std::string("That board name is not valid."));
  if (!is_lower_hex_64(inputs.sha256)) return std::unexpected(std::string("The manifest's checksum is not a sha256."));
  if (inputs.size < 1 || inputs.size > MAX_ROUTER_OS_IMAGE_SIZE) {
    return std::unexpected(std::string("The manifest's image size is not plausible."));
  }
  if (references.release_prefix.empty() || !inputs.image_url.starts_with(references.release_prefix) ||
      inputs.image_url.find("..") != std::string::npos) {
    return std::unexpected(std::string("The manifest names an image outside Saltwhistler OS's releases."));
  }
  if (!inputs.dry_run) {
    if (auto refused = check_hub_lite_config(inputs.hub_lite_config)) return std::unexpected(std::move(*refused));
  }
  return reader_command;
}

std::optional<std::string> check_router_probe(std::string_view output, std::string_view board, std::uint64_t size) {
  const auto reported = find_marker_value(output, "SW_BOARD=");
  if (reported != board) {
    return fmt::format("This router reports board '{}', not '{}' — nothing was changed on it.",
                       reported.value_or("unknown"), board);
  }
  const auto memory = find_marker_value(output, "SW_MEM=");
  const auto bytes = memory ? parse_u64(*memory) : std::nullopt;
  // The size is at most 64 MiB, so three times it cannot overflow.
  if (!bytes || *bytes <= ROUTER_OS_MEMORY_FACTOR * size) {
    return "The router does not have enough free memory to hold the image — reboot it and try again. Nothing was "
           "changed on it.";
  }
  return std::nullopt;
}

std::optional<std::string> check_handoff_archive(std::string_view output, std::string_view reader_output,
                                                 bool dry_run) {
  const bool archive = output.find("SW_HANDOFF_OK") != std::string_view::npos;
  const bool conf = output.find("SW_HANDOFF_CONF") != std::string_view::npos;
  if (!dry_run && archive && !conf) {
    return "The router's cloud key did not make it into the handoff — nothing was flashed.";
  }
  if (!archive) {
    const auto lines = lines_of(reader_output);
    const std::string_view reason = lines.empty() ? std::string_view() : trim_white_space(lines.back());
    return fmt::format("The router's settings could not be gathered for the handoff{} — nothing was flashed.",
                       reason.empty() ? std::string() : fmt::format(" ({})", reason));
  }
  return std::nullopt;
}

bool uploaded_copy_intact(std::string_view output, std::string_view sha256) {
  // The first word, whitespace being blanks, tabs and line ends as the router's tool prints them.
  const std::size_t begin = output.find_first_not_of(" \t\r\n\v\f");
  if (begin == std::string_view::npos) return false;
  const std::size_t end = output.find_first_of(" \t\r\n\v\f", begin);
  return output.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin) == sha256;
}

std::optional<std::string> check_image_test(std::string_view output) {
  if (find_marker_value(output, "SW_TEST_EXIT=") == "0") return std::nullopt;
  std::string detail;
  for (const auto& line : strip_test_exit_lines(output)) detail += (detail.empty() ? "" : " ") + line;
  const std::string_view cut = first_characters(detail, IMAGE_TEST_DETAIL_LIMIT);
  return fmt::format("The router's firmware rejected the image for this hardware{} — nothing was flashed.",
                     cut.empty() ? std::string() : fmt::format(": {}", cut));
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
  auto probe = co_await ssh_run(session, std::string(FLASH_PROBE_COMMAND));
  if (!probe) co_return std::unexpected(std::move(probe.error()));
  if (auto refused = check_router_probe(probe->text, inputs.board, inputs.size)) {
    co_return std::unexpected(std::move(*refused));
  }

  clean_up = true;
  if (!inputs.dry_run) {
    const std::string staging = stage_hub_lite_conf(inputs.hub_lite_config);
    auto staged = co_await ssh_run(session, "sh -s", std::string_view(staging));
    if (!staged || !holds(staged->text, "SW_CONF_STAGED")) {
      co_await ssh_run(session, std::string(HUB_LITE_CONF_RESTORE));
      co_return std::unexpected(
          std::string("The router's cloud key could not be written for the handoff — nothing was flashed."));
    }
  }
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

boost::asio::awaitable<std::expected<std::string, std::string>> flash_on_router(RouterSshContext context,
                                                                                FlashInputs inputs,
                                                                                std::string reader_command,
                                                                                std::string_view reader,
                                                                                std::string image) {
  auto session = co_await ssh_connect(std::move(context), inputs.host, inputs.port, inputs.password);
  if (!session) co_return std::unexpected(std::move(session.error()));
  bool clean_up = false;
  auto result = co_await flash_steps(*session, inputs, reader_command, reader, image, clean_up);
  if (clean_up) co_await ssh_run(*session, std::string(FLASH_CLEAN_UP_COMMAND));
  // The router's host key stays recorded: the hand-off carries it into the new system, and
  // whatever else answers at the address while the router restarts must not be trusted with the
  // admin password.
  session = std::unexpected(std::string());
  co_return result;
}

}  // namespace app::router_ssh

namespace app::router_ssh {

static_assert(RouterSshLimits{}.download_time_limit == ROUTER_OS_DOWNLOAD_TIME_LIMIT);

std::string_view router_os_release_prefix() {
  return OVIK_ROUTER_OS_RELEASE_PREFIX;
}

boost::asio::awaitable<std::expected<std::string, std::string>> flash_router_os(
    RouterSshContext context, FlashInputs inputs, std::optional<FlashReferences> references) {
  const FlashReferences built_in{HANDOFF_READER, HANDOFF_READER_SHA256, router_os_release_prefix()};
  const FlashReferences& refs = references ? *references : built_in;
  // No traffic at all until every input has passed.
  auto reader_command = check_flash_inputs(inputs, refs);
  if (!reader_command) co_return std::unexpected(std::move(reader_command.error()));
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
  std::tie(inputs.host, inputs.password, inputs.port, inputs.board, inputs.image_url, inputs.sha256, inputs.size,
           inputs.uplink_role, inputs.reader_sha256, inputs.hub_lite_config, inputs.dry_run) = std::move(*read);
  auto result = co_await flash_router_os(std::move(context), std::move(inputs));
  co_return text_answer(std::move(result));
}

}  // namespace app::router_ssh
