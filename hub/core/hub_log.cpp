#include "hub/core/hub_log.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <sstream>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "common/utf8_text.hpp"
#include "hub/core/state_dirs.hpp"
#include "hub/core/whole_file.hpp"

namespace hub {
namespace {

// Guards the path slot only: it is held while the path is stored or copied out, never while a
// line is written, so a slow disk or standard error holds up nobody else.
std::mutex log_mutex;
std::optional<std::filesystem::path> log_path_slot;
// Serialises the size check and the rename, so that two threads that both find the file full
// never rotate twice in a row (which would lose the previous hub.log.1). Lines are single appends
// and need no lock to stay whole.
std::mutex rotate_mutex;

// How long a line waits for room on standard error while its reader is slow. Once a line has been
// dropped, the following ones do not wait until the reader takes a line again: a reader that
// stops reading costs the hub the lines it misses on standard error (hub.log has them), never its
// threads.
constexpr int stderr_wait_ms = 100;
std::atomic<bool> stderr_stalled{false};

// Standard error as the log writes it: for a pipe, a description of the same pipe of the log's
// own, which never blocks (the process's own description stays as it was, shared with whoever
// else holds it); a socket is sent to without waiting; anything else is written as it is. It is
// looked up again at every line, since fd 2 may be pointed elsewhere while the hub runs (a test
// capturing standard error, then giving it back).
struct StderrTarget {
  int fd = STDERR_FILENO;
  bool socket = false;
  bool nonblocking = false;
};

StderrTarget stderr_target() {
  struct stat st {};
  if (::fstat(STDERR_FILENO, &st) != 0) return {};
  if (S_ISSOCK(st.st_mode)) return {STDERR_FILENO, true, true};
  if (!S_ISFIFO(st.st_mode)) return {};
  static std::mutex mutex;
  static int own = -1;
  static dev_t own_dev = 0;
  static ino_t own_ino = 0;
  std::lock_guard lock(mutex);
  if (own < 0 || st.st_dev != own_dev || st.st_ino != own_ino) {
    // Fails while the pipe has no reader; writes to fd 2 then fail at once anyway.
    const int fd = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    // The description of an earlier pipe stays open: another thread may still be writing to it.
    own = fd;
    own_dev = st.st_dev;
    own_ino = st.st_ino;
  }
  return {own, false, true};
}

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

void write_stderr(std::string_view data) {
  const StderrTarget target = stderr_target();
  if (!target.nonblocking) {
    write_all(target.fd, data);
    return;
  }
  while (!data.empty()) {
    const ssize_t n = target.socket ? ::send(target.fd, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                                    : ::write(target.fd, data.data(), data.size());
    if (n >= 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      stderr_stalled.store(false, std::memory_order_relaxed);
      continue;
    }
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && !stderr_stalled.load(std::memory_order_relaxed)) {
      pollfd room{target.fd, POLLOUT, 0};
      if (::poll(&room, 1, stderr_wait_ms) > 0) continue;
      stderr_stalled.store(true, std::memory_order_relaxed);
    }
    return;  // dropped: logging never fails its caller
  }
}

std::int64_t now_unix_secs() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : secs;
}

}  // namespace

namespace {

// Characters that change how the rest of a line shows without being seen themselves: the C1
// controls (U+009B opens a terminal command as ESC [ does), the bidirectional controls, which can
// make a line read backwards, and the line and paragraph separators, which break lines in many
// viewers.
bool is_invisible_control(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

// The text cut to at most `cap` bytes at a character boundary, saying how long it was.
}  // namespace

std::string cut_log_text(std::string text, std::size_t cap) {
  if (text.size() <= cap) return text;
  const std::size_t whole = text.size();
  std::size_t end = cap;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  text += fmt::format("\u2026 (cut, {} bytes in all)", whole);
  return text;
}

std::string escape_log_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const auto c = common::decode_utf8(text, pos);
    if (!c) {
      out += "\xEF\xBF\xBD";
    } else if (*c == '\n') {
      out += "\\n";
    } else if (*c == '\r') {
      out += "\\r";
    } else if ((*c < 0x20 && *c != '\t') || *c == 0x7F) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned>(*c));
    } else if (is_invisible_control(*c)) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(*c));
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

std::string format_log_line(std::int64_t unix_secs, std::string_view text) {
  if (unix_secs < 0) unix_secs = 0;
  using namespace std::chrono;
  const sys_seconds at{seconds{unix_secs}};
  const auto day = floor<days>(at);
  const year_month_day ymd{day};
  const hh_mm_ss hms{at - day};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} {}\n", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count(), cut_log_text(escape_log_text(text), log_text_cap));
}

void append_log_file(const std::filesystem::path& path, std::string_view line) {
  {
    std::lock_guard lock(rotate_mutex);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size >= log_rotate_bytes) {
      auto rotated = path;
      rotated.replace_extension("log.1");
      std::filesystem::rename(path, rotated, ec);
    }
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
  if (fd < 0) return;
  write_all(fd, line);
  ::close(fd);
}

void init_log_file(const std::filesystem::path& base) {
  std::filesystem::path folder;
  if (auto dir = absolute_dir_from_env("SW_HUB_LOG_DIR")) {
    folder = *dir;
  } else {
    folder = product_dir(base) / "logs";
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return;
  std::lock_guard lock(log_mutex);
  log_path_slot = folder / "hub.log";
}

void log_line(std::string_view text) {
  const std::string line = format_log_line(now_unix_secs(), text);
  write_stderr(line);
  if (const auto path = log_file_path()) append_log_file(*path, line);
}

std::optional<std::filesystem::path> log_file_path() {
  std::lock_guard lock(log_mutex);
  return log_path_slot;
}

std::string tail_log_lines(std::size_t n) {
  const auto path = log_file_path();
  if (!path) return {};
  std::string content;
  if (read_whole_file(*path, content) || !common::is_valid_utf8(content)) return {};

  std::vector<std::string_view> lines;
  std::string_view rest = content;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (nl == std::string_view::npos) {
      rest = {};
    } else {
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      rest.remove_prefix(nl + 1);
    }
    lines.push_back(line);
  }
  const std::size_t first = lines.size() > n ? lines.size() - n : 0;
  std::string out;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) out += '\n';
    // Lines are escaped and cut as they are written; a log written before that is read the same
    // way, so that what the logs endpoint hands out is held to the same rules.
    out += cut_log_text(escape_log_text(lines[i]), log_line_cap);
  }
  return out;
}

}  // namespace hub
