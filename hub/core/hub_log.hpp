#pragma once

// The hub's one log writer. Every line goes to standard error and, once the log file is set up,
// is appended to hub.log, which is rotated to hub.log.1 by size. Logging never fails its caller.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hub {

inline constexpr std::uintmax_t log_rotate_bytes = 2'097'152;
// The longest text a line carries, escaped; a longer one is cut at a character and says so.
inline constexpr std::size_t log_text_cap = 1024;
// The longest line read back: the text's cap with room for the time stamp and the cut's note.
inline constexpr std::size_t log_line_cap = log_text_cap + 128;

// Sets up the log folder (SW_HUB_LOG_DIR, else <base>/Saltwhistler/logs) and remembers hub.log.
// When the folder cannot be made, the log stays on standard error only.
void init_log_file(const std::filesystem::path& base);

void log_line(std::string_view text);

std::optional<std::filesystem::path> log_file_path();

// The last `n` lines of hub.log joined by "\n", each escaped and cut as a line is written;
// empty when there is no readable log.
std::string tail_log_lines(std::size_t n);

// The log text made safe for one line: C0 controls other than tab and DEL become escapes (\x1b),
// the C1 controls, the bidirectional controls and the line and paragraph separators likewise
// (\u009b, \u202e, \u2028), and invalid UTF-8 becomes U+FFFD, so that outside text can never
// forge a log line or change how one reads. Text already escaped is left as it is.
std::string escape_log_text(std::string_view text);

// The text when it has at most `cap` bytes, else cut at a character boundary at or before `cap`
// with "… (cut, N bytes in all)" after it.
std::string cut_log_text(std::string text, std::size_t cap);

// "YYYY-MM-DD HH:MM:SS <text>\n" for a UTC time in seconds since 1970 (before 1970 counts as 0).
std::string format_log_line(std::int64_t unix_secs, std::string_view text);

// Appends one line to a log file, first rotating a file of log_rotate_bytes or more to
// <name>.log.1. Failures are dropped.
void append_log_file(const std::filesystem::path& path, std::string_view line);

}  // namespace hub
