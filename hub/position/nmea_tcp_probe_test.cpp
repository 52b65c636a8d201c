/*
 * Runs the probes against real sockets in a test network namespace and checks which targets end up
 * as sources, as slow or nowhere. FakeFeed plays the peers: it listens on a port the system picks
 * and lets each test decide what a connection sends and when it closes. run_task drives the
 * coroutine under test to its end, while the feeds answer from threads of their own. Timing
 * matters: the pass lengths, connect limits and read windows are chosen so that one particular
 * limit decides each case.
 */
#include "hub/position/nmea_tcp_probe.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/this_coro.hpp>

#include "testing/nmea_test_lines.hpp"
#include "testing/run_task.hpp"

namespace hub {
namespace nmea_tcp_probe_test {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_lines::nmea_line;
using testing_support::run_task;

// The GGA and the RMC differ in time and position, so a test can tell which of them a fix came
// from. The GSV carries no position.
const std::string gga = nmea_line("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") + "\r\n";
const std::string rmc = nmea_line("GPRMC,123520,A,4807.100,N,01131.200,E,3.5,084.4,230394,003.1,W") + "\r\n";
const std::string gsv = nmea_line("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00") + "\r\n";

// Not local in the test namespace: its packets go out through lo and are dropped, so a
// connection to it times out.
constexpr std::string_view silent_host = "10.99.0.5";

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
// connection into an error; otherwise SIGPIPE would end the whole test process when the probe
// hangs up first.
void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Until the peer closes its side.
void wait_for_close(int fd) {
  char byte;
  // recv gives 0 once the peer has closed and a negative value on an error; both end the loop.
  while (::recv(fd, &byte, 1, 0) > 0) {
  }
}

// A TCP peer on one address of the test namespace, at a port of the system's choice: every
// connection is handed to `serve` on a thread of its own and closed after it.
class FakeFeed {
 public:
  using Serve = std::function<void(int fd)>;

  // The zeroed address leaves the port at 0, so bind picks a free one and getsockname tells which.
  // With `accepting` false, connections stay in the system's queue until start() or drop_one()
  // takes them.
  explicit FakeFeed(Serve serve, std::string address = "127.0.0.1", int backlog = 16, bool accepting = true)
      : serve_(std::move(serve)), address_(std::move(address)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, address_.c_str(), &addr.sin_addr);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, backlog) != 0) {
      throw std::runtime_error("the fake feed cannot listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (accepting) start();
  }

  // Shutting the listener down makes the blocked accept fail, which ends the acceptor. It is
  // joined first, so connections_ no longer grows while its threads are joined. A `serve` that
  // does not return would hang this, which is why quiet feeds wait for the probe to close.
  ~FakeFeed() {
    ::shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& t : connections_) t.join();
    ::close(listener_);
  }

  // Call this once at most: assigning to a std::thread that is still running terminates the
  // process.
  void start() {
    acceptor_ = std::thread([this] {
      for (;;) {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        accepted_ += 1;
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, fd] {
          serve_(fd);
          ::close(fd);
        });
      }
    });
  }

  // Takes one waiting connection off the queue and closes it.
  void drop_one() {
    // Blocks until a connection is waiting. Use it before start(), or the acceptor may take the
    // connection instead.
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd >= 0) ::close(fd);
  }

  ProbeTarget target() const { return {address_, port_}; }
  std::uint16_t port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  Serve serve_;
  std::string address_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  // Counted on the acceptor's thread and read by the test's, hence atomic.
  std::atomic<int> accepted_{0};
  std::mutex mutex_;
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

// A port nothing listens on.
std::uint16_t closed_port() {
  // The port is read before `gone` is destroyed, and its listener closes on return, so later
  // connections to the port are refused.
  FakeFeed gone([](int) {});
  return gone.port();
}

ProbePass pass_for(std::chrono::milliseconds length, std::chrono::milliseconds connect, std::chrono::milliseconds read,
                   std::size_t concurrency) {
  // The deadline counts from this call, so a pass has to be built right before it is run.
  return {Clock::now() + length, connect, read, concurrency};
}

TEST(NmeaTcpProbe, TargetsAreEveryOtherHostOfThePrivateNetworksOnEveryPort) {
  const std::vector<std::string> one = {"192.168.1.5"};
  const auto targets = nmea_tcp_targets(one, nmea_tcp_discovery_ports);
  // 254 hosts less the hub's own make 253, and 253 * 4 ports = 1012.
  ASSERT_EQ(targets.size(), 1012u);
  EXPECT_EQ(targets[0], (ProbeTarget{"192.168.1.1", 10110}));
  EXPECT_EQ(targets[1], (ProbeTarget{"192.168.1.1", 2000}));
  EXPECT_EQ(targets[2], (ProbeTarget{"192.168.1.1", 39150}));
  EXPECT_EQ(targets[3], (ProbeTarget{"192.168.1.1", 8375}));
  // Four ports per host put index 16 at the fifth host listed, which is .6 because .5 is the hub
  // itself.
  EXPECT_EQ(targets[16], (ProbeTarget{"192.168.1.6", 10110}));
  EXPECT_EQ(targets.back(), (ProbeTarget{"192.168.1.254", 8375}));
  EXPECT_TRUE(std::none_of(targets.begin(), targets.end(), [](const auto& t) { return t.host == "192.168.1.5"; }));

  const std::vector<std::string> two = {"10.77.0.1", "10.77.0.2"};
  // Both addresses lie in one /24, which is swept once without the two: 254 - 2 = 252 hosts.
  EXPECT_EQ(nmea_tcp_targets(two, nmea_tcp_discovery_ports).size(), 252u * 4);
  const std::vector<std::string> outside = {"203.0.113.9", "169.254.1.2"};
  EXPECT_TRUE(nmea_tcp_targets(outside, nmea_tcp_discovery_ports).empty());
}

TEST(NmeaTcpProbe, OnlySlowNeighboursAreRetriedByHostTextThenPortEachOnce) {
  const std::vector<ProbeTarget> slow = {{"192.168.1.2", 2000},  {"192.168.1.10", 8375}, {"192.168.1.3", 10110},
                                         {"192.168.1.2", 10110}, {"192.168.1.10", 2000}, {"192.168.1.2", 2000}};
  const std::vector<std::string> neighbours = {"192.168.1.10", "192.168.1.2", "192.168.1.77"};
  // .3 is no neighbour and drops out, the doubled .2 with port 2000 stays once, and .77 was not
  // slow, so it adds nothing. Hosts compare as text, which puts .10 before .2.
  EXPECT_EQ(slow_targets_for_retry(slow, neighbours),
            (std::vector<ProbeTarget>{
                {"192.168.1.10", 2000}, {"192.168.1.10", 8375}, {"192.168.1.2", 2000}, {"192.168.1.2", 10110}}));
  EXPECT_TRUE(slow_targets_for_retry(slow, {}).empty());
}

TEST(NmeaTcpProbe, APassKeepsFeedsAndSlowHostsAndDropsTheRest) {
  FakeFeed feed([](int fd) { send_all(fd, gsv + gga + rmc); }, "10.77.0.37");
  FakeFeed quiet([](int fd) { wait_for_close(fd); });
  FakeFeed chatter([](int fd) { send_all(fd, "hello, this is no navigation feed\r\n$GPGGA,no,checksum\r\n"); });
  const ProbeTarget refused{"127.0.0.1", closed_port()};
  const ProbeTarget timing_out{std::string(silent_host), 10110};

  // Eight permits for five targets: all of them start at once, and none is slow for want of a
  // turn.
  const auto result = run_task(probe_tcp_targets({quiet.target(), refused, feed.target(), timing_out, chatter.target()},
                                                 pass_for(3s, 300ms, 600ms, 8)));
  ASSERT_EQ(result.sources.size(), 1u);
  const auto& found = result.sources[0];
  EXPECT_EQ(found.protocol, "tcp");
  EXPECT_EQ(found.host, "10.77.0.37");
  EXPECT_EQ(found.port, feed.port());
  EXPECT_EQ(found.talkers, std::vector<std::string>{"GP"});
  EXPECT_EQ(found.sentences, (std::vector<std::string>{"GGA", "GSV", "RMC"}));
  // The sample is the GGA line without its break, although the GSV was sent first.
  EXPECT_EQ(found.sample, gga.substr(0, gga.size() - 2));
  ASSERT_TRUE(found.fix);
  // The RMC's 4807.100 is 48 + 7.1 / 60 = 48.118333; the GGA's 4807.038 would give 48.1173.
  EXPECT_NEAR(found.fix->lat, 48.118333, 1e-6);
  // The refused port is missing here: only a timeout earns a second try.
  EXPECT_EQ(result.slow, std::vector<ProbeTarget>{timing_out});
  EXPECT_EQ(quiet.accepted(), 1);
  EXPECT_EQ(chatter.accepted(), 1);
}

TEST(NmeaTcpProbe, ReadingStopsPastTheByteLimitAndALineWithoutItsBreakIsIgnored) {
  // More than the probe reads, then a position it never gets to.
  std::string flood;
  while (flood.size() < nmea_tcp_probe_limit + 4 * nmea_tcp_read_bytes) flood += gsv;
  // The flood is at least 65,535 + 8,192 = 73,727 bytes, more than the 67,583 a probe can gather,
  // so the RMC behind it stays unread. `flood` is declared before the feed because the feed's
  // thread uses it by reference until joined.
  FakeFeed endless([&](int fd) {
    send_all(fd, flood + rmc);
    wait_for_close(fd);
  });
  // A complete position line that the feed closes before ending.
  FakeFeed cut([](int fd) { send_all(fd, gsv + rmc.substr(0, rmc.size() - 2)); });

  // The 3 s window leaves room for the byte limit to end the first read, and the peer's close to
  // end the second.
  auto result = run_task(probe_tcp_targets({endless.target(), cut.target()}, pass_for(5s, 300ms, 3s, 8)));
  ASSERT_EQ(result.sources.size(), 2u);
  for (const auto& source : result.sources) {
    EXPECT_EQ(source.sentences, std::vector<std::string>{"GSV"}) << source.port;
    EXPECT_FALSE(source.fix) << source.port;
  }
}

TEST(NmeaTcpProbe, PermitsAreHeldUntilTheirHolderEnds) {
  run_task([]() -> asio::awaitable<void> {
    ProbePermits permits(co_await asio::this_coro::executor, 2);
    auto first = co_await permits.acquire(Clock::now() + 1s);
    auto second = co_await permits.acquire(Clock::now() + 1s);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    // Both slots are taken, so the timer wins after 50 ms and the permit comes back empty.
    EXPECT_FALSE(co_await permits.acquire(Clock::now() + 50ms));  // given up: takes nothing
    { const auto ended = std::move(first); }
    // Moving `first` into a local that ended at once gave one slot back; the emptied `first` has
    // none left to return.
    auto third = co_await permits.acquire(Clock::now() + 1s);
    EXPECT_TRUE(third);
    EXPECT_FALSE(co_await permits.acquire(Clock::now() + 50ms));
  }());
}

TEST(NmeaTcpProbe, NoMoreProbesAtOnceThanThePassAllows) {
  FakeFeed quiet([](int fd) { wait_for_close(fd); });
  std::vector<ProbeTarget> targets(6, quiet.target());
  const auto started = Clock::now();
  const auto result = run_task(probe_tcp_targets(targets, pass_for(5s, 300ms, 300ms, 2)));
  // Each probe reads for 300 ms; two at a time makes three rounds.
  EXPECT_GE(Clock::now() - started, 900ms);
  EXPECT_TRUE(result.sources.empty());
  // A feed that connects but sends nothing is silent, not slow, so it is not up for a retry.
  EXPECT_TRUE(result.slow.empty());
  EXPECT_EQ(quiet.accepted(), 6);
}

TEST(NmeaTcpProbe, AProbeWithoutTimeLeftToConnectIsSlowWithoutConnecting) {
  FakeFeed feed([](int fd) { send_all(fd, gga); });
  const ProbeTarget timing_out{std::string(silent_host), 2000};
  // One at a time: the first holds the permit for its 300 ms connect; 300 ms more would end past
  // the deadline.
  const auto result = run_task(probe_tcp_targets({timing_out, feed.target()}, pass_for(500ms, 300ms, 1s, 1)));
  EXPECT_TRUE(result.sources.empty());
  // With a single permit the probes finish one after the other, so the order of this list is
  // fixed.
  EXPECT_EQ(result.slow, (std::vector<ProbeTarget>{timing_out, feed.target()}));
  EXPECT_EQ(feed.accepted(), 0);
}

TEST(NmeaTcpProbe, AProbeStillWaitingForItsTurnAtTheDeadlineLeavesNoTrace) {
  FakeFeed quiet([](int fd) { wait_for_close(fd); });
  const ProbeTarget timing_out{std::string(silent_host), 8375};
  // The quiet feed is read until the deadline; the other probe never gets its turn.
  const auto started = Clock::now();
  // The 5 s window is cut to the 500 ms deadline, and the only permit comes free no earlier than
  // that.
  const auto result = run_task(probe_tcp_targets({quiet.target(), timing_out}, pass_for(500ms, 100ms, 5s, 1)));
  EXPECT_TRUE(result.sources.empty());
  EXPECT_TRUE(result.slow.empty());
  EXPECT_LT(Clock::now() - started, 5s);  // bounded by the pass, not by the read window
}

TEST(NmeaTcpProbe, ASlowLiveHostIsFoundInTheSecondPass) {
  // A feed whose queue of waiting connections is full drops new ones unanswered, so the first
  // pass times out; by the second it has room.
  FakeFeed feed([](int fd) { send_all(fd, rmc); }, "10.77.0.37", 0, false);
  const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(feed.port());
  ::inet_pton(AF_INET, "10.77.0.37", &addr.sin_addr);
  // On Linux a backlog of 0 still holds one finished connection. This one fills it, and connect
  // succeeds although nobody has accepted yet.
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  int tables_read = 0;
  // Called between the two passes, which makes it the place to empty the queue and start
  // accepting.
  const auto neighbours = [&] {
    ++tables_read;
    feed.drop_one();
    feed.start();
    return std::vector<std::string>{"10.77.0.99", "10.77.0.37"};
  };
  const auto result = run_task(probe_tcp_half({feed.target()}, Clock::now(), neighbours));
  ::close(filler);
  EXPECT_EQ(tables_read, 1);
  EXPECT_EQ(result.neighbours, 2u);
  // .99 counts as a neighbour but was not slow, so only the feed is tried again.
  EXPECT_EQ(result.retried, 1u);
  ASSERT_EQ(result.sources.size(), 1u);
  EXPECT_EQ(result.sources[0].host, "10.77.0.37");
  EXPECT_EQ(result.sources[0].sentences, std::vector<std::string>{"RMC"});
}

TEST(NmeaTcpProbe, ASlowHostMissingFromTheNeighbourTableIsNotRetried) {
  FakeFeed feed([](int fd) { send_all(fd, gga); });
  const ProbeTarget timing_out{std::string(silent_host), 10110};
  // The table lists another host only, so the second pass is left out and the feed found in the
  // first one is the whole result.
  const auto result = run_task(
      probe_tcp_half({timing_out, feed.target()}, Clock::now(), [] { return std::vector<std::string>{"10.77.0.8"}; }));
  EXPECT_EQ(result.neighbours, 1u);
  EXPECT_EQ(result.retried, 0u);
  ASSERT_EQ(result.sources.size(), 1u);
  EXPECT_EQ(result.sources[0].port, feed.port());
}

}  // namespace
}  // namespace nmea_tcp_probe_test
}  // namespace hub
