#pragma once

// Log lines that would repeat for every sample (a full queue dropping one sample at a time, a
// retry of the same batch while the cloud is away), written at most about once a minute each, so
// that the size-rotated log keeps days of what matters instead of hours of the same line.
//
// Per key: the first line is written at once and opens a window; what comes within the window is
// counted, and the next line of that key after the window has ended (or flush_due, at the next
// report sender run) writes one line with the window's total and its number of occurrences.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "hub/core/hub_log.hpp"

namespace hub {

inline constexpr std::int64_t log_repeat_window_ms = 60'000;

class LogRepeats {
 public:
  using Clock = std::function<std::int64_t()>;           // Unix ms
  using Writer = std::function<void(std::string_view)>;  // one line
  // The line for a total: "dropped {} oldest sample(s)" is written with the window's sum.
  using Text = std::function<std::string(std::size_t total)>;

  explicit LogRepeats(Clock now, Writer write = log_line, std::int64_t window_ms = log_repeat_window_ms);

  // One occurrence of the line `key`, adding `count` to its total.
  void note(std::string_view key, std::size_t count, const Text& text);

  // Writes the lines of windows that have ended, and forgets those keys.
  void flush_due();

  // Writes every line still counted (at shutdown).
  void flush();

 private:
  struct Pending {
    std::int64_t window_start = 0;
    std::size_t total = 0;        // counted since the last line written
    std::size_t occurrences = 0;  // likewise
    Text text;
  };
  static std::string summary(const Pending& p, std::int64_t now);

  Clock now_;
  Writer write_;
  std::int64_t window_ms_;
  std::mutex mutex_;
  std::map<std::string, Pending, std::less<>> keys_;
};

}  // namespace hub
