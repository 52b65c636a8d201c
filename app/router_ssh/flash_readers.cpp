/*
 * Turns the text a router prints at each step of a flash into a verdict. The check functions
 * return the sentence that refuses the flash, or nullopt when that step raises no objection, while
 * the checksum comparison gives a plain bool. Line splitting yields views into the caller's text,
 * so marker values and messages are copied into strings before they are returned. No state is kept
 * between calls.
 */
#include "app/router_ssh/flash_readers.hpp"

#include <limits>

#include <fmt/format.h>

#include "app/router_ssh/hub_lite_conf.hpp"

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
    // After an unterminated last line this is size + 1, which also ends the loop. "a\n\nb" gives
    // "a", "" and "b"; "a\n" gives just "a".
    begin = end + 1;
  }
  return lines;
}

// An optional "+", then one or more decimal digits, within 64 bits.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap silently. With value
    // 1844674407370955161, a digit 5 still fits (the 64-bit maximum) and a digit 6 is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The first `limit` characters (code points) of UTF-8 text.
std::string_view first_characters(std::string_view text, std::size_t limit) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < limit; ++count) {
    // Steps over the lead byte, then over its continuation bytes (10xxxxxx), so a cut never splits
    // a character: "é" is two bytes but counts once.
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

}  // namespace

std::optional<std::string> find_marker_value(std::string_view output, std::string_view prefix) {
  for (const auto line : lines_of(output)) {
    const std::string_view trimmed = trim_white_space(line);
    // The first match wins even when nothing follows the prefix: the result is then an empty
    // string, not nullopt.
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

std::optional<std::string> check_router_probe(std::string_view output, std::string_view board, std::uint64_t size) {
  const auto reported = find_marker_value(output, "SW_BOARD=");
  // An empty optional never equals a board name, so output without the marker is refused too, as
  // 'unknown'.
  if (reported != board) {
    return fmt::format("This router reports board '{}', not '{}' — nothing was changed on it.",
                       reported.value_or("unknown"), board);
  }
  const auto memory = find_marker_value(output, "SW_MEM=");
  // A missing marker and an unreadable number both end as nullopt, which refuses. For a
  // 10,000,000-byte image, 30,000,000 bytes is still too little and 30,000,001 passes.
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
  // A dry run passes without the conf marker. When the archive marker is missing as well, the
  // refusal below applies instead.
  if (!dry_run && archive && !conf) {
    return "The router's cloud key did not make it into the handoff — nothing was flashed.";
  }
  if (!archive) {
    // The reader's last line serves as the reason; if it is blank, the parentheses are left out.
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
  // The match is exact, letter case included. From "ab12  image.bin" only "ab12" is compared.
  return output.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin) == sha256;
}

std::optional<std::string> check_image_test(std::string_view output) {
  // Compared as text, so a missing marker or any value but "0" refuses.
  if (find_marker_value(output, "SW_TEST_EXIT=") == "0") return std::nullopt;
  std::string detail;
  for (const auto& line : strip_test_exit_lines(output)) detail += (detail.empty() ? "" : " ") + line;
  // A view into `detail`, which must stay alive and unchanged until the message is formatted.
  const std::string_view cut = first_characters(detail, IMAGE_TEST_DETAIL_LIMIT);
  return fmt::format("The router's firmware rejected the image for this hardware{} — nothing was flashed.",
                     cut.empty() ? std::string() : fmt::format(": {}", cut));
}

}  // namespace app::router_ssh
