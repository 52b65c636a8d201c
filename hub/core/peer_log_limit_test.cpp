/*
 * Drives the limiter with a clock the tests move by hand and a writer that collects lines, so
 * minutes pass without waiting. The cases cover one sender over several windows, a flood from many
 * senders, separate kinds, and the two helpers that name a sender and cut its text. With two
 * followed senders per kind, a third is enough to reach the shared count.
 */
#include "hub/core/peer_log_limit.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace hub {
namespace {

using Lines = std::vector<std::string>;
constexpr PeerLineKind refused{"shelly: ", "refused report(s)"};
constexpr PeerLineKind other_kind{"setup: ", "refused call(s)"};

// Both lambdas capture `this`, so a Limited has to stay where it was constructed. Setting `now` is
// what moves the limiter's time.
struct Limited {
  std::int64_t now = 1'000'000;
  Lines written;
  PeerLogLimit limit{[this] { return now; }, [this](std::string_view line) { written.emplace_back(line); }, 2,
                     60'000};

  // Hands over the lines and leaves the list empty, so each check sees only what was written since
  // the last take.
  Lines take() { return std::exchange(written, {}); }
};

TEST(PeerLogLimit, ASendersFirstLineIsWrittenAndTheRestOfItsMinuteCounted) {
  Limited l;
  l.limit.note(refused, "10.0.0.5", "shelly: refused a 'x' report from s1");
  for (int i = 0; i < 50; ++i) l.limit.note(refused, "10.0.0.5", "shelly: refused a 'y' report from s2");
  EXPECT_EQ(l.take(), (Lines{"shelly: refused a 'x' report from s1"}));
  // One millisecond short of the window, so nothing is due yet; the next step of 1 completes it.
  l.now += 59'999;
  l.limit.flush_due();
  EXPECT_EQ(l.take(), Lines{});
  l.now += 1;
  l.limit.flush_due();
  EXPECT_EQ(l.take(), (Lines{"shelly: 50 more refused report(s) from 10.0.0.5 in the last minute"}));
  // Still sending: one count a minute for as long as it goes on, never its lines again.
  for (int i = 0; i < 7; ++i) l.limit.note(refused, "10.0.0.5", "shelly: refused a 'z' report from s3");
  EXPECT_EQ(l.take(), Lines{});
  l.now += 60'000;
  // This note closes the old window itself, which writes the 7, and is then counted as the first
  // line of the new one. That is why a count of 1 follows a minute later.
  l.limit.note(refused, "10.0.0.5", "shelly: refused a 'z' report from s3");
  EXPECT_EQ(l.take(), (Lines{"shelly: 7 more refused report(s) from 10.0.0.5 in the last minute"}));
  // Quiet for a minute: its next line is written again.
  l.now += 60'000;
  l.limit.flush_due();
  EXPECT_EQ(l.take(), (Lines{"shelly: 1 more refused report(s) from 10.0.0.5 in the last minute"}));
  l.now += 60'000;
  l.limit.flush_due();
  EXPECT_EQ(l.take(), Lines{});
  l.limit.note(refused, "10.0.0.5", "shelly: refused a 'w' report from s4");
  EXPECT_EQ(l.take(), (Lines{"shelly: refused a 'w' report from s4"}));
}

// However many senders, and however fast: a kind takes at most two lines a minute per followed
// sender and one for all the others.
TEST(PeerLogLimit, ManySendersTakeABoundedNumberOfLinesAMinute) {
  Limited l;
  for (int minute = 0; minute < 10; ++minute) {
    for (int i = 0; i < 1000; ++i) {
      // 250 addresses compete for two places, and 1000 steps of 60 ms make one minute per outer
      // round.
      l.limit.note(refused, "10.0.0." + std::to_string(i % 250), "shelly: refused a report " + std::to_string(i));
      l.now += 60;  // a thousand a minute
    }
    const Lines lines = l.take();
    // At most 5 lines: a first line and a count for each of the two followed senders, and one for
    // the others.
    EXPECT_LE(lines.size(), 2u * 2 + 1) << minute;
  }
  l.now += 60'000;
  l.limit.flush();
  const Lines last = l.take();
  ASSERT_FALSE(last.empty());
  // A sweep adds the shared line after those of the followed senders, and only one kind is in use,
  // so it comes last.
  EXPECT_TRUE(last.back().starts_with("shelly: ")) << last.back();
  EXPECT_NE(last.back().find(" more refused report(s) from senders beyond the 2 followed in the last minute, the "
                             "last from 10.0.0."),
            std::string::npos)
      << last.back();
}

TEST(PeerLogLimit, KindsAreHeldApart) {
  Limited l;
  l.limit.note(refused, "10.0.0.5", "shelly: one");
  l.limit.note(other_kind, "10.0.0.5", "setup: one");
  l.limit.note(refused, "10.0.0.5", "shelly: two");
  l.limit.note(other_kind, "10.0.0.6", "setup: two");
  l.limit.note(other_kind, "10.0.0.7", "setup: three");  // beyond the two followed
  EXPECT_EQ(l.take(), (Lines{"shelly: one", "setup: one", "setup: two"}));
  l.limit.flush();
  EXPECT_EQ(l.take(), (Lines{"setup: 1 more refused call(s) from senders beyond the 2 followed in the last minute, "
                             "the last from 10.0.0.7",
                             "shelly: 1 more refused report(s) from 10.0.0.5 in the last minute"}));
}

TEST(PeerLogLimit, ASenderIsAnAddressOrAnIpv6Slash64) {
  using boost::asio::ip::make_address;
  struct Case {
    const char* address;
    const char* sender;
  } cases[] = {
      {"10.77.0.9", "10.77.0.9"},
      {"::ffff:10.77.0.9", "10.77.0.9"},
      {"fd00:1:2:3:aaaa:bbbb:cccc:dddd", "fd00:1:2:3::/64"},
      {"fd00:1:2:3::1", "fd00:1:2:3::/64"},
      {"fe80::1234", "fe80::/64"},
      {"::1", "::/64"},
  };
  for (const auto& c : cases) EXPECT_EQ(peer_sender(make_address(c.address)), c.sender) << c.address;
}

TEST(PeerLogLimit, APeersTextIsCutAtACharacter) {
  EXPECT_EQ(peer_text("water_leak"), "water_leak");
  EXPECT_EQ(peer_text(std::string(peer_text_chars, 'x')), std::string(peer_text_chars, 'x'));
  EXPECT_EQ(peer_text(std::string(peer_text_chars + 1, 'x')), std::string(peer_text_chars, 'x') + "\u2026");
  std::string accents;
  // Each character takes two bytes, so a cut by bytes would keep only 32 of them instead of 64.
  for (std::size_t i = 0; i < peer_text_chars + 5; ++i) accents += "\xC3\xA9";
  std::string kept;
  for (std::size_t i = 0; i < peer_text_chars; ++i) kept += "\xC3\xA9";
  EXPECT_EQ(peer_text(accents), kept + "\u2026");
}

}  // namespace
}  // namespace hub
