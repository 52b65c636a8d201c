#pragma once

// Version texts and the skip list: one rule for comparing versions (the release check, the web
// app refresh and the self-update all use it) and the file update.skip under the state base,
// which lists the versions that were rolled back on this hub and must not be offered again.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hub {

using VersionTriple = std::array<std::uint32_t, 3>;  // major, minor, patch

inline constexpr std::string_view update_skip_file = "update.skip";

// Trimmed; only what follows the last "-" or "v"; cut at the first "+"; exactly three decimal
// parts of 32 bits each, each optionally led by one "+".
std::optional<VersionTriple> parse_version(std::string_view text);

// A copy of `latest` when both parse and it is newer than `running`.
std::optional<std::string> newer_version(std::string_view latest, std::string_view running);

bool is_newer_version(std::string_view a, std::string_view b);

// Whether some line of the skip text, trimmed, is exactly `line` (lines split at line feeds, a
// trailing carriage return dropped; empty lines and lines beginning with "#" ignored).
bool text_has_line(std::string_view text, std::string_view line);

// None when the text has the line; else the text without trailing white space, a line feed when
// that is not empty, the line and a line feed.
std::optional<std::string> add_line_unless_present(std::string_view text, std::string_view line);

// update.skip under `base` as text; a missing, unreadable or non-UTF-8 file is empty.
std::string read_update_skip(const std::filesystem::path& base);

// Adds `version` to update.skip under `base`; a failure is logged, not returned.
void record_update_skip(const std::filesystem::path& base, std::string_view version);

}  // namespace hub
