/*
 * Limits log lines by writing a sender's first line and turning its later ones into counts. note,
 * flush_due and flush share one pattern: read the clock, gather lines under the mutex, and pass
 * them to the writer after the unlock. They close windows through sweep, which relies on its
 * caller holding the mutex. No timer runs here, so an ended window is reported only when one of
 * these calls comes.
 */
#include "hub/core/peer_log_limit.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "hub/core/text.hpp"

namespace hub {

std::string peer_sender(const boost::asio::ip::address& address) {
  if (address.is_v4()) return address.to_string();
  const auto v6 = address.to_v6();
  // Tested before the cut to /64, because the first eight bytes of a mapped address are zero and
  // all IPv4 peers would otherwise share "::/64".
  if (v6.is_v4_mapped()) return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
  auto bytes = v6.to_bytes();
  for (std::size_t i = 8; i < bytes.size(); ++i) bytes[i] = 0;
  // An address built from the bytes alone carries no scope, so a link-local peer is named without
  // its interface.
  return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

std::string peer_text(std::string_view text) {
  const std::string_view kept = truncate_chars(text, peer_text_chars);
  if (kept.size() == text.size()) return std::string(text);
  return std::string(kept) + "\u2026";
}

PeerLogLimit::PeerLogLimit(Clock now, Writer write, std::size_t max_senders, std::int64_t window_ms)
    : now_(std::move(now)), write_(std::move(write)), max_senders_(max_senders), window_ms_(window_ms) {}

// Changes `kind` although it is const, which covers only the limiter's own fields. Erasing returns
// the next iterator, so the loop advances by hand.
void PeerLogLimit::sweep(Kind& kind, std::int64_t now, bool all, std::vector<std::string>& out) const {
  for (auto it = kind.senders.begin(); it != kind.senders.end();) {
    Sender& s = it->second;
    if (!all && now - s.window_start < window_ms_) {
      ++it;
      continue;
    }
    if (s.count == 0) {
      // Quiet for a whole minute: its place goes to whoever comes next.
      it = kind.senders.erase(it);
      continue;
    }
    out.push_back(fmt::format("{}{} more {} from {} in the last minute", kind.prefix, s.count, kind.what, it->first));
    // Still sending: it keeps its place, and its next minute is counted again.
    s = Sender{now, 0};
    ++it;
  }
  Sender& o = kind.others;
  if (o.count != 0 && (all || now - o.window_start >= window_ms_)) {
    out.push_back(fmt::format("{}{} more {} from senders beyond the {} followed in the last minute, the last from {}",
                              kind.prefix, o.count, kind.what, max_senders_, kind.last_other));
    o = Sender{};
  }
}

void PeerLogLimit::note(const PeerLineKind& kind_of_line, std::string_view sender, std::string_view line) {
  const std::int64_t now = now_();
  std::vector<std::string> lines;
  {
    std::lock_guard lock(mutex_);
    const std::string key = fmt::format("{}{}", kind_of_line.prefix, kind_of_line.what);
    auto found = kinds_.find(key);
    if (found == kinds_.end()) {
      found =
          kinds_.emplace(key, Kind{std::string(kind_of_line.prefix), std::string(kind_of_line.what), {}, {}, {}}).first;
    }
    Kind& kind = found->second;
    // Runs before the lookup, so that ended windows free their places and this line counts towards
    // the new window.
    sweep(kind, now, false, lines);
    if (auto it = kind.senders.find(sender); it != kind.senders.end()) {
      ++it->second.count;
    } else if (kind.senders.size() < max_senders_) {
      // The count starts at 0 because this first line is written, not held back.
      kind.senders.emplace(std::string(sender), Sender{now, 0});
      lines.emplace_back(line);
    } else {
      // The shared window opens with the first line counted in it, not when the previous one
      // closed.
      if (kind.others.count == 0) kind.others.window_start = now;
      ++kind.others.count;
      kind.last_other = std::string(sender);
    }
  }
  // Written after the unlock, so that no log write waits under this lock.
  for (const auto& l : lines) write_(l);
}

void PeerLogLimit::flush_due() {
  const std::int64_t now = now_();
  std::vector<std::string> lines;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, kind] : kinds_) sweep(kind, now, false, lines);
  }
  for (const auto& l : lines) write_(l);
}

void PeerLogLimit::flush() {
  const std::int64_t now = now_();
  std::vector<std::string> lines;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, kind] : kinds_) sweep(kind, now, true, lines);
    // Forgets the senders too, so after a flush a sender's next line is written at once.
    kinds_.clear();
  }
  for (const auto& l : lines) write_(l);
}

}  // namespace hub
