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
  };
  for (const auto& c : cases) EXPECT_EQ(escape_log_text(c.in), c.out);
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
  EXPECT_EQ(tail_log_lines(300), "a\nb\nc\r");

  write_file(log, "bad \xFF\n");
  EXPECT_EQ(tail_log_lines(300), "");

  std::filesystem::remove(log);
  EXPECT_EQ(tail_log_lines(300), "");
}

}  // namespace
}  // namespace hub
