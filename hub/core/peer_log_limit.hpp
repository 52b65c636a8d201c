#pragma once

// The lines a peer on the network can make the hub write without a secret or key of its own (a
// refused sensor report, a refused or accepted setup call), held to a bound whatever peers send,
// so that no peer can drive the size-rotated log past a flood's lines.
//
// Lines are noted by kind (their speaking part and what they count) and sender: an IPv4 address,
// or an IPv6 /64, which one device can fill with as many addresses as it likes. A sender's first
// line is written at once; what it sends in the minute after is only counted, and one line a
// minute gives the count for as long as it goes on. At most `max_senders` senders of a kind are
// followed at a time; the lines of any others are counted together and written as one line a
// minute. Callers cut the outside text in a line (peer_text). So each kind takes at most
// 2 x max_senders + 1 short lines a minute.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <boost/asio/ip/address.hpp>

#include "hub/core/hub_log.hpp"

namespace hub {

inline constexpr std::size_t peer_log_senders = 4;
inline constexpr std::int64_t peer_log_window_ms = 60'000;
// The longest piece of a peer's own text (an event name, a device name) that a line carries.
inline constexpr std::size_t peer_text_chars = 64;

// Lines of one kind: "shelly: " and "refused report(s)" give "shelly: 12 more refused report(s)
// from 10.0.0.9 in the last minute".
struct PeerLineKind {
  std::string_view prefix;
  std::string_view what;
};

// The sender a peer counts as: its IPv4 address (also when mapped into IPv6), or its IPv6 /64.
std::string peer_sender(const boost::asio::ip::address& address);

// A peer's text as a line may carry it: at most peer_text_chars characters, with "…" after a cut.
std::string peer_text(std::string_view text);

class PeerLogLimit {
 public:
  using Clock = std::function<std::int64_t()>;           // Unix ms
  using Writer = std::function<void(std::string_view)>;  // one line

  explicit PeerLogLimit(Clock now, Writer write = log_line, std::size_t max_senders = peer_log_senders,
                        std::int64_t window_ms = peer_log_window_ms);

  // One line of `kind` from `sender` (peer_sender), written now or counted.
  void note(const PeerLineKind& kind, std::string_view sender, std::string_view line);

  // Writes the counts of minutes that have ended.
  void flush_due();
  // Writes every count still held (at shutdown).
  void flush();

 private:
  struct Sender {
    std::int64_t window_start = 0;
    std::size_t count = 0;  // lines held back in this window
  };
  struct Kind {
    std::string prefix, what;
    std::map<std::string, Sender, std::less<>> senders;
    Sender others;  // every sender beyond the followed ones; idle while its count is 0
    std::string last_other;
  };
  // Closes the windows that ended by `now` (all of them with `all`), adding their lines to `out`.
  void sweep(Kind& kind, std::int64_t now, bool all, std::vector<std::string>& out) const;

  Clock now_;
  Writer write_;
  std::size_t max_senders_;
  std::int64_t window_ms_;
  std::mutex mutex_;
  std::map<std::string, Kind, std::less<>> kinds_;
};

}  // namespace hub
