#include "hub/core/hub_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "testing/temp_dir.hpp"

namespace hub {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

TEST(HubLog, LineHasUtcStampAndOneLineFeed) {
  EXPECT_EQ(format_log_line(1772348709, "hub: shutting down"), "2026-03-01 07:05:09 hub: shutting down\n");
  EXPECT_EQ(format_log_line(-5, "x"), "1970-01-01 00:00:00 x\n");
}

TEST(HubLog, OutsideTextCannotForgeLines) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"a\nb", "a\\nb"},
      {"a\r\nb", "a\\r\\nb"},
      {"tab\tkept", "tab\tkept"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"del\x7f", "del\\x7f"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      // C1 controls: U+009B opens a terminal command, U+0085 breaks a line.
      {"\xC2\x9B"
       "31mred",
       "\\u009b31mred"},
      {"a\xC2\x85"
       "b",
       "a\\u0085b"},
      {"\xC2\x80\xC2\x9F\xC2\xA0", "\\u0080\\u009f\xC2\xA0"},  // no-break space is text
      // Bidirectional controls, which make a line read otherwise than it is stored.
      {"file\xE2\x80\xAEtxt.exe", "file\\u202etxt.exe"},
      {"\xE2\x80\xAA\xE2\x80\xAC\xE2\x81\xA6\xE2\x81\xA9", "\\u202a\\u202c\\u2066\\u2069"},
      {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "\\u200e\\u200f\\u061c"},
      {"\xE2\x80\x8D\xE2\x81\xA5", "\xE2\x80\x8D\xE2\x81\xA5"},  // a joiner and an unassigned one stay
      // The line and paragraph separators.
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c",
       "a\\u2028b\\u2029c"},
      // Already escaped text stays as it is.
      {"a\\u202eb\\x1b", "a\\u202eb\\x1b"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_log_text(c.in), c.out) << c.in;
}

// However long the text a caller passes (a peer's report, a device's answer), a line carries a
// bounded part of it, cut at a character, and says how long it was.
TEST(HubLog, ALongTextIsCutAtACharacter) {
  EXPECT_EQ(format_log_line(0, std::string(log_text_cap, 'a')),
            "1970-01-01 00:00:00 " + std::string(log_text_cap, 'a') + "\n");
  const std::string cut = format_log_line(0, std::string(log_text_cap - 1, 'a') + "\xC3\xA9" + std::string(5000, 'b'));
  EXPECT_EQ(cut, "1970-01-01 00:00:00 " + std::string(log_text_cap - 1, 'a') + "\u2026 (cut, 6025 bytes in all)\n");
  // Escapes count as the text they become.
  const std::string escaped = format_log_line(0, std::string(2000, '\x1b'));
  EXPECT_EQ(escaped.size(), 20 + log_text_cap + std::string("\u2026 (cut, 8000 bytes in all)\n").size());
  EXPECT_EQ(cut_log_text("short", 3), "sho\u2026 (cut, 5 bytes in all)");
  EXPECT_EQ(cut_log_text("short", 5), "short");
}

// Standard error may be pointed elsewhere while the hub runs; each line goes where fd 2 is now,
// and back to the pipe when it returns.
TEST(HubLog, LinesFollowStandardErrorWhereverItIsPointed) {
  TempDir dir;
  init_log_file(dir.path());
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const int saved = ::dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  ::dup2(pipe_fds[1], STDERR_FILENO);
  log_line("hub: into the pipe");
  const auto file = dir.path() / "stderr.txt";
  const int file_fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file_fd, 0);
  ::dup2(file_fd, STDERR_FILENO);
  log_line("hub: into the file");
  ::dup2(pipe_fds[1], STDERR_FILENO);
  log_line("hub: into the pipe again");
  ::dup2(saved, STDERR_FILENO);
  for (const int fd : {saved, file_fd, pipe_fds[1]}) ::close(fd);
  std::string piped(4096, '\0');
  const auto n = ::read(pipe_fds[0], piped.data(), piped.size());
  ::close(pipe_fds[0]);
  piped.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  const std::string filed = read_file(file);
  EXPECT_NE(piped.find("hub: into the pipe\n"), std::string::npos) << piped;
  EXPECT_NE(piped.find("hub: into the pipe again\n"), std::string::npos) << piped;
  EXPECT_EQ(piped.find("into the file"), std::string::npos) << piped;
  EXPECT_NE(filed.find("hub: into the file\n"), std::string::npos) << filed;
}

TEST(HubLog, RotatesAtTwoMebibytes) {
  TempDir dir;
  const auto log = dir / "hub.log";
  const auto rotated = dir / "hub.log.1";

  write_file(log, std::string(log_rotate_bytes - 1, 'a'));
  append_log_file(log, "one\n");
  EXPECT_FALSE(std::filesystem::exists(rotated));
  EXPECT_EQ(std::filesystem::file_size(log), log_rotate_bytes + 3);

  append_log_file(log, "two\n");
  EXPECT_EQ(read_file(log), "two\n");
  EXPECT_EQ(std::filesystem::file_size(rotated), log_rotate_bytes + 3);

  // A second rotation replaces the first rotated file.
  write_file(log, std::string(log_rotate_bytes, 'b'));
  append_log_file(log, "three\n");
  EXPECT_EQ(read_file(log), "three\n");
  EXPECT_EQ(read_file(rotated), std::string(log_rotate_bytes, 'b'));
}

TEST(HubLog, LogFolderFromEnvironmentOrProductFolder) {
  TempDir dir;
  const auto elsewhere = dir / "elsewhere";
  ::setenv("SW_HUB_LOG_DIR", ("  " + elsewhere.string() + " ").c_str(), 1);
  init_log_file(dir.path());
  EXPECT_EQ(log_file_path(), elsewhere / "hub.log");

  ::setenv("SW_HUB_LOG_DIR", "relative/logs", 1);
  init_log_file(dir.path());
  EXPECT_EQ(log_file_path(), dir / "Saltwhistler/logs/hub.log");
  ::unsetenv("SW_HUB_LOG_DIR");

  log_line("hub: first");
  log_line("hub: second\nforged");
  const std::string content = read_file(*log_file_path());
  EXPECT_NE(content.find(" hub: first\n"), std::string::npos);
  EXPECT_NE(content.find(" hub: second\\nforged\n"), std::string::npos);
}

TEST(HubLog, TailGivesLastLinesWithoutCarriageReturns) {
  TempDir dir;
  ::unsetenv("SW_HUB_LOG_DIR");
  init_log_file(dir.path());
  const auto log = *log_file_path();

  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += "line " + std::to_string(i) + "\n";
  write_file(log, ten);
  EXPECT_EQ(tail_log_lines(300), ten.substr(0, ten.size() - 1));
  EXPECT_EQ(tail_log_lines(2), "line 9\nline 10");

  write_file(log, "a\r\nb\r\nc\r");
  EXPECT_EQ(tail_log_lines(300), "a\nb\nc\\r");  // a carriage return that is not a line's end is escaped

  // A log written by other hands (or an older hub) is read back as a line is written now:
  // escaped, and each line cut.
  write_file(log, "one \xE2\x80\xAE\xC2\x9B\x1b\n" + std::string(3 * log_line_cap, 'x') + "\nthree");
  const std::string tail = tail_log_lines(300);
  EXPECT_TRUE(tail.starts_with("one \\u202e\\u009b\\x1b\n" + std::string(log_line_cap, 'x') + "\u2026 (cut, ")) << tail;
  EXPECT_TRUE(tail.ends_with(" bytes in all)\nthree")) << tail;

  write_file(log, "bad \xFF\n");
  EXPECT_EQ(tail_log_lines(300), "");

  std::filesystem::remove(log);
  EXPECT_EQ(tail_log_lines(300), "");
}

}  // namespace
}  // namespace hub
