/*
 * Counts repeated log lines per key under one mutex and passes the finished lines to the writer
 * after unlocking. note opens, extends or closes a key's window; flush_due and flush write what no
 * later note has closed, so counts stay unwritten until one of these runs.
 */
#include "hub/core/log_repeats.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace hub {

namespace {

// More keys than this at once is no repetition worth holding back: everything is written.
constexpr std::size_t max_keys = 64;

}  // namespace

LogRepeats::LogRepeats(Clock now, Writer write, std::int64_t window_ms)
    : now_(std::move(now)), write_(std::move(write)), window_ms_(window_ms) {}

// Rounds to the nearest second: 61,499 ms gives 61 and 61,500 gives 62. A clock set back gives 0,
// not a negative time.
std::string LogRepeats::summary(const Pending& p, std::int64_t now) {
  const std::int64_t secs = std::max<std::int64_t>(0, (now - p.window_start + 500) / 1000);
  return fmt::format("{} ({} time(s) in {} s)", p.text(p.total), p.occurrences, secs);
}

void LogRepeats::note(std::string_view key, std::size_t count, const Text& text) {
  const std::int64_t now = now_();
  std::vector<std::string> lines;
  {
    std::lock_guard lock(mutex_);
    auto it = keys_.find(key);
    if (it == keys_.end()) {
      // Counted lines are written before the table is cleared, so making room loses no totals.
      if (keys_.size() >= max_keys) {
        for (const auto& [k, p] : keys_) {
          if (p.occurrences != 0) lines.push_back(summary(p, now));
        }
        keys_.clear();
      }
      // Starts at zero because this occurrence is written at once, just below.
      keys_.emplace(std::string(key), Pending{now, 0, 0, text});
      lines.push_back(text(count));
    } else {
      Pending& p = it->second;
      p.total += count;
      ++p.occurrences;
      p.text = text;
      if (now - p.window_start >= window_ms_) {
        lines.push_back(summary(p, now));
        // The summary already includes this occurrence, so the new window starts empty.
        p = Pending{now, 0, 0, text};
      }
    }
  }
  // Written after the unlock, so that no log write waits under this lock.
  for (const auto& line : lines) write_(line);
}

void LogRepeats::flush_due() {
  const std::int64_t now = now_();
  std::vector<std::string> lines;
  {
    std::lock_guard lock(mutex_);
    for (auto it = keys_.begin(); it != keys_.end();) {
      if (now - it->second.window_start < window_ms_) {
        ++it;
        continue;
      }
      if (it->second.occurrences != 0) lines.push_back(summary(it->second, now));
      // With the key gone, its next occurrence is written at once.
      it = keys_.erase(it);
    }
  }
  for (const auto& line : lines) write_(line);
}

void LogRepeats::flush() {
  const std::int64_t now = now_();
  std::vector<std::string> lines;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [k, p] : keys_) {
      if (p.occurrences != 0) lines.push_back(summary(p, now));
    }
    keys_.clear();
  }
  for (const auto& line : lines) write_(line);
}

}  // namespace hub
