/*
 * Parses and compares three-part version texts, and keeps a text file of versions that are not to
 * be offered again. Both comparisons rest on parse_version, so a text that does not parse is
 * neither newer nor older than another. The list is searched and extended as text in memory;
 * record_update_skip ties that to the disk by reading the whole file, adding the line and
 * replacing the file.
 */
#include "hub/cloud/update_versions.hpp"

#include <fmt/format.h>

#include "common/utf8_text.hpp"
#include "hub/cloud/update_files.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/numbers.hpp"
#include "hub/core/text.hpp"

namespace hub {
namespace {

// Far above any list of rolled-back versions; a larger file is not one we wrote.
constexpr std::size_t skip_file_cap = 1'048'576;

template <class Visit>
void for_each_line(std::string_view text, Visit visit) {
  // Text without a line feed is one line, so empty text gives one empty line. The return must come
  // before the step forward: npos + 1 wraps to 0, and the loop would never end.
  while (true) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(line);
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::optional<VersionTriple> parse_version(std::string_view text) {
  text = trim_unicode(text);
  if (const auto cut = text.find_last_of("-v"); cut != std::string_view::npos) text.remove_prefix(cut + 1);
  text = text.substr(0, text.find('+'));
  VersionTriple out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto dot = text.find('.');
    const bool last = i + 1 == out.size();
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    std::string_view part = text.substr(0, dot);
    // parse_integer takes one leading "+"; a second one is no digit and fails there.
    const auto value = parse_integer<std::uint32_t>(part);
    if (!value) return std::nullopt;
    out[i] = *value;
    if (!last) text.remove_prefix(dot + 1);
  }
  return out;
}

bool is_newer_version(std::string_view a, std::string_view b) {
  const auto x = parse_version(a);
  const auto y = parse_version(b);
  // Arrays compare element by element from the front, as numbers: {0, 3, 9} is below {0, 3, 61}.
  return x && y && *x > *y;
}

std::optional<std::string> newer_version(std::string_view latest, std::string_view running) {
  if (!is_newer_version(latest, running)) return std::nullopt;
  return std::string(latest);
}

bool text_has_line(std::string_view text, std::string_view line) {
  bool found = false;
  for_each_line(text, [&](std::string_view l) {
    l = trim_unicode(l);
    if (!l.empty() && l.front() != '#' && l == line) found = true;
  });
  return found;
}

std::optional<std::string> add_line_unless_present(std::string_view text, std::string_view line) {
  if (text_has_line(text, line)) return std::nullopt;
  // Trailing white space goes; what leads the text stays as it was.
  const auto kept = trim_unicode(text);
  // kept is a view into text, so its offset plus its size is where the trailing white space
  // starts: " a \n" keeps " a".
  std::string out(kept.empty() ? std::string_view() : text.substr(0, kept.data() + kept.size() - text.data()));
  if (!out.empty()) out += '\n';
  out.append(line).append("\n");
  return out;
}

std::string read_update_skip(const std::filesystem::path& base) {
  auto text = read_small_file(base / update_skip_file, skip_file_cap);
  if (!text || !common::is_valid_utf8(*text)) return {};
  return std::move(*text);
}

void record_update_skip(const std::filesystem::path& base, std::string_view version) {
  const auto updated = add_line_unless_present(read_update_skip(base), version);
  if (!updated) return;
  if (auto written = replace_file(base / update_skip_file, *updated); !written) {
    log_line(fmt::format("hub: could not skip-list {} ({}) - it may be offered again", version, written.error()));
  }
}

}  // namespace hub
