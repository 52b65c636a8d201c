/*
 * Runs the one-shot NMEA read and the background NMEA listeners against real sockets: a small TCP
 * server on the loopback address, and UDP datagrams sent from this process. The read tests start a
 * feed or a sending thread, run the command to its end and compare the answer as JSON text, errors
 * included. The listener tests record the events sent to a page handle and wait for them with a
 * deadline, since a listener works on a thread of its own. Listeners are registered by id for the
 * whole process, so the tests use different ids and end the listeners they start.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/base/app_log.hpp"
#include "app/native/nmea_listeners.hpp"
#include "app/native/nmea_read.hpp"
#include "testing/recording_app_handle.hpp"
#include "testing/test_waits.hpp"

namespace app::native {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing_support::RecordingAppHandle;

// A TCP feed on 127.0.0.1: each accepted connection is handed to `serve` on the feed's thread.
class TcpFeed {
 public:
  // Binds to port 0, so the kernel picks a free port, which getsockname then reads back for
  // port(). Listening starts before the thread does, so a client may connect as soon as the
  // constructor returns: the connection waits in the backlog until it is accepted.
  explicit TcpFeed(std::function<void(int fd)> serve) : serve_(std::move(serve)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0) std::abort();
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      while (true) {
        // Connections are served one after another, and a failed accept is what ends the thread.
        // The destructor brings that about by shutting the listening socket down.
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        ++accepted;
        serve_(c);
        ::close(c);
      }
    });
  }
  // Shutting the listening socket down wakes a blocked accept, which a plain close need not do.
  // The join then waits for a `serve_` still running, so a serving function that loops must be
  // told to return before its feed is destroyed.
  ~TcpFeed() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::uint16_t port() const { return port_; }
  std::atomic<int> accepted{0};

 private:
  std::function<void(int)> serve_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// MSG_NOSIGNAL turns a write to a peer that has gone into an error; without it, SIGPIPE would end
// the whole test program.
void send_text(int fd, std::string_view text) {
  ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

// A UDP port nobody holds yet.
std::uint16_t free_udp_port() {
  // The kernel chooses the port for a bind to port 0. The socket is closed again before returning,
  // so that the code under test can bind that number itself.
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Sends a datagram from `from` to 10.77.0.1:`port`.
void send_datagram(std::uint16_t port, std::string_view text, const char* from = "10.77.0.2") {
  // Binding to `from` with port 0 fixes the source address and leaves the source port to the
  // kernel. An empty `text` still goes out, as a datagram of length zero.
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in src{};
  src.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &src.sin_addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  ::inet_pton(AF_INET, "10.77.0.1", &to.sin_addr);
  ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  ::close(fd);
}

// Whether a socket on this machine holds UDP port `port` (the read's own, once it is listening).
bool udp_port_bound(std::uint16_t port) {
  std::ifstream table("/proc/net/udp");
  // The table gives a local address as hex digits, a colon and the port as four upper-case hex
  // digits: port 10110 is looked for as ":277E ". The space closes the match and is added to the
  // parsed address below as well.
  const std::string local = fmt::format(":{:04X} ", port);
  std::string line;
  std::getline(table, line);  // the header
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, address;
    if ((fields >> slot >> address) && (address + " ").ends_with(local)) return true;
  }
  return false;
}

// Runs the command's coroutine to completion on the caller's thread. A success and a failure both
// come back as a JSON string, so an expected error is written the same way as an expected text.
std::string read_answer(json args) {
  NativeCall call{"read_nmea", std::move(args), nullptr, nullptr};
  return answer_json(testing_support::run_to_end(read_nmea(call)));
}

const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
const std::string rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";

TEST(NmeaReadWindow, IsClampedTo500To15000WithFiveSecondsWhenAbsent) {
  // The values sit on and next to both limits: 499 is raised to 500 and 15001 lowered to 15000. A
  // given 0 is clamped to 500 like other small values; only an absent value means 5000.
  const std::pair<std::optional<std::uint64_t>, long> cases[] = {{std::nullopt, 5000}, {0, 500},      {499, 500},
                                                                 {500, 500},           {2500, 2500},  {15000, 15000},
                                                                 {15001, 15000},       {60000, 15000}};
  for (const auto& [given, window] : cases) EXPECT_EQ(nmea_read_window(given).count(), window);
}

TEST(ReadNmea, JoinsSentencesSplitAcrossTcpSegmentsUntilTheFeedCloses) {
  TcpFeed feed([](int fd) {
    // The first piece stops inside the GGA sentence, after "4807.0", and the second carries its
    // rest plus "$GPRM" of the next one. The pauses keep the pieces from arriving as one segment.
    // Returning closes the connection, which ends the read well before its 5000 ms window.
    send_text(fd, gga.substr(0, 20));
    std::this_thread::sleep_for(100ms);
    send_text(fd, gga.substr(20) + rmc.substr(0, 5));
    std::this_thread::sleep_for(100ms);
    send_text(fd, rmc.substr(5));
  });
  EXPECT_EQ(read_answer({{"host", "127.0.0.1"}, {"port", feed.port()}, {"protocol", "tcp"}, {"timeoutMs", 5000}}),
            json(gga + rmc).dump());
}

TEST(ReadNmea, UpperCaseUdpMeansTcpAndBadBytesBecomeReplacementCharacters) {
  // The answer comes from the TCP feed, so the protocol name is compared with its case. Bytes 0xFF
  // and 0xFE can't occur in UTF-8, and each becomes a U+FFFD of its own.
  TcpFeed feed([](int fd) { send_text(fd, "$GP\xff\xfe,1*00\r\n"); });
  EXPECT_EQ(read_answer({{"host", "127.0.0.1"}, {"port", feed.port()}, {"protocol", "UDP"}}),
            json("$GP\uFFFD\uFFFD,1*00\r\n").dump());
}

TEST(ReadNmea, APeerThatClosesAtOnceGivesAnEmptyText) {
  TcpFeed feed([](int) {});
  EXPECT_EQ(read_answer({{"host", "127.0.0.1"}, {"port", feed.port()}, {"protocol", "tcp"}}), "\"\"");
}

TEST(ReadNmea, AFeedSilentForTheFirstReadFailsAndOneThatPausesEndsWithWhatCame) {
  // Declared ahead of both feeds, so it is destroyed after them: their threads read it until the
  // destructors have joined them.
  std::atomic<bool> done{false};
  TcpFeed silent([&](int) {
    while (!done) std::this_thread::sleep_for(20ms);
  });
  // Silence counts as a failure only while nothing has been received. The second feed falls just
  // as silent after one sentence, and there the text so far is a successful answer.
  const auto answer =
      read_answer({{"host", "127.0.0.1"}, {"port", silent.port()}, {"protocol", "tcp"}, {"timeoutMs", 8000}});
  EXPECT_EQ(answer, json("Read failed: Connection timed out").dump());

  TcpFeed pausing([&](int fd) {
    send_text(fd, gga);
    while (!done) std::this_thread::sleep_for(20ms);
  });
  EXPECT_EQ(read_answer({{"host", "127.0.0.1"}, {"port", pausing.port()}, {"protocol", "tcp"}, {"timeoutMs", 8000}}),
            json(gga).dump());
  // Lets both serving loops return; without it the feeds' destructors would wait forever in join.
  done = true;
}

TEST(ReadNmea, AFastFeedStopsAtTheCap) {
  std::atomic<bool> done{false};
  TcpFeed fast([&](int fd) {
    const std::string block(2048, 'x');
    while (!done) {
      // Once the read has closed its end, send fails and the serving function returns, even if
      // `done` is not set yet.
      if (::send(fd, block.data(), block.size(), MSG_NOSIGNAL) < 0) return;
    }
  });
  NativeCall call{"read_nmea", json{{"host", "127.0.0.1"}, {"port", fast.port()}, {"protocol", "tcp"}}, nullptr,
                  nullptr};
  auto answer = testing_support::run_to_end(read_nmea(call));
  // Set before the ASSERT below, which leaves the test at once on failure and would otherwise
  // destroy a feed that is still looping.
  done = true;
  ASSERT_TRUE(answer.has_value());
  const auto size = answer->get<std::string>().size();
  // The last chunk received may carry the text past 16384 bytes, so up to 2048 bytes more are
  // accepted. The size is taken from the string itself, not from its JSON form.
  EXPECT_GE(size, 16384u);
  EXPECT_LE(size, 16384u + 2048u);
}

TEST(ReadNmea, RefusedAndUnresolvableTargetsAreNamed) {
  TcpFeed feed([](int) {});
  const auto port = feed.port();
  std::this_thread::sleep_for(10ms);
  // A port that nothing listens on: the one of a feed just ended.
  std::uint16_t closed_port;
  {
    // The port is known to be free because its listener ends with this block; a connection to it
    // is then refused at once and does not time out.
    TcpFeed gone([](int) {});
    closed_port = gone.port();
  }
  EXPECT_EQ(read_answer({{"host", "127.0.0.1"}, {"port", closed_port}, {"protocol", "tcp"}}),
            json(fmt::format("Could not connect to 127.0.0.1:{}: Connection refused", closed_port)).dump());
  EXPECT_TRUE(read_answer({{"host", "[not an address"}, {"port", port}, {"protocol", "tcp"}})
                  .starts_with("\"Bad address [not an address:"));
}

TEST(ReadNmea, UdpTakesDatagramsFromAnySenderAndIgnoresEmptyOnes) {
  const auto port = free_udp_port();
  std::thread sender([port] {
    // Datagrams sent before the read listens are lost: they go once it holds the port.
    if (!testing_support::eventually([port] { return udp_port_bound(port); }, 60s)) return;
    // The empty datagram goes first: it must neither end the read nor add to the text. The two
    // sentences then come from different source addresses, and both have to be in the answer.
    send_datagram(port, "");
    send_datagram(port, gga, "10.77.0.2");
    send_datagram(port, rmc, "127.0.0.1");
  });
  // Names under .invalid never resolve, so a read that looked the host up for UDP would fail here.
  const auto answer =
      read_answer({{"host", "ignored.invalid"}, {"port", port}, {"protocol", "udp"}, {"timeoutMs", 3000}});
  sender.join();
  EXPECT_EQ(answer, json(gga + rmc).dump());
}

TEST(ReadNmea, UdpWithNothingArrivingSaysSoAtTheWindowsEnd) {
  const auto port = free_udp_port();
  // The given 0 is raised to the 500 ms minimum, so the read waits half a second before it reports
  // that nothing came.
  EXPECT_EQ(read_answer({{"host", ""}, {"port", port}, {"protocol", "udp"}, {"timeoutMs", 0}}),
            json(fmt::format("No NMEA datagrams arrived on UDP port {}", port)).dump());
}

TEST(ReadNmea, ArgumentsAreReadBeforeAnySocket) {
  EXPECT_EQ(read_answer({{"host", "127.0.0.1"}, {"protocol", "tcp"}}),
            json("invalid args `port` for command `read_nmea`: command read_nmea missing required key port").dump());
  // Nothing is expected to listen on port 1, yet the answer names the argument and not a failed
  // connection: the check of `timeoutMs` comes first.
  EXPECT_EQ(read_answer({{"host", "127.0.0.1"}, {"port", 1}, {"protocol", "tcp"}, {"timeoutMs", 1.5}}),
            json("invalid args `timeoutMs` for command `read_nmea`: invalid type: floating point `1.5`, expected u64")
                .dump());
}

// --- listeners

const NmeaListenerTiming quick{std::chrono::milliseconds(3000), std::chrono::milliseconds(100),
                               std::chrono::milliseconds(20), 5};

// Joins the texts of one listener's events in order. How a stream is cut into events depends on
// timing, so tests compare the joined text where the cuts don't matter.
std::string joined_text(const std::vector<RecordingAppHandle::Event>& events, const std::string& id) {
  std::string out;
  for (const auto& e : events) {
    if (e.name == "nmea-data" && e.payload.at("id") == id) out += e.payload.at("text").get<std::string>();
  }
  return out;
}

TEST(NmeaListener, StreamsATcpFeedAsEventsAndConnectsAgainAfterTheFeedCloses) {
  auto page = std::make_shared<RecordingAppHandle>();
  TcpFeed feed([](int fd) {
    send_text(fd, gga.substr(0, 30));
    // The pause lets the first 30 bytes leave as an event by themselves, which the check of the
    // first payload below relies on.
    std::this_thread::sleep_for(50ms);
    send_text(fd, gga.substr(30));
  });
  ASSERT_TRUE(spawn_nmea_listener({page, "boat-1", "127.0.0.1", feed.port(), "tcp"}, quick));
  // Each connection delivers one sentence in two reads; the feed closes, the listener backs off
  // and comes back.
  EXPECT_TRUE(page->wait_until([](const auto& events) { return joined_text(events, "boat-1") == gga + gga; }, 20s));
  EXPECT_GE(feed.accepted.load(), 2);
  const auto first = page->events().front();
  EXPECT_EQ(first.payload.dump(), json({{"id", "boat-1"}, {"text", gga.substr(0, 30)}}).dump());

  NativeCall stop{"stop_nmea_listener", json{{"id", "boat-1"}}, page, nullptr};
  EXPECT_EQ(answer_json(stop_nmea_listener(stop)), "null");
  // Once stopped, no further connection comes: wait out several back-offs.
  std::this_thread::sleep_for(500ms);
  // The count is taken only after a first wait, because a connection already under way at the stop
  // may still be accepted. From here on it must stay the same.
  const int accepted = feed.accepted.load();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(feed.accepted.load(), accepted);
}

TEST(NmeaListener, UdpListenerEmitsTheDatagramsAndHoldsItsPortAgainstAOneShotRead) {
  auto page = std::make_shared<RecordingAppHandle>();
  const auto port = free_udp_port();
  NativeCall start{"start_nmea_listener", json{{"id", "u"}, {"host", "x"}, {"port", port}, {"protocol", "udp"}}, page,
                   nullptr};
  EXPECT_EQ(answer_json(start_nmea_listener(start)), "null");
  // The thread has bound the port once a datagram comes through as an event.
  ASSERT_TRUE(testing_support::eventually(
      [&] {
        // Sent anew in each round, since a datagram that arrives before the listener has bound the
        // port is lost.
        send_datagram(port, "$ping\r\n");
        return page->wait_for_count(1, 200ms);
      },
      30s));
  EXPECT_EQ(read_answer({{"host", ""}, {"port", port}, {"protocol", "udp"}, {"timeoutMs", 500}}),
            json(fmt::format("Could not listen on UDP port {}: Address already in use", port)).dump());

  // The rounds above may have left more than one ping event, so the checks below look only at
  // events after this index.
  const auto seen = page->events().size();
  send_datagram(port, "");
  // The first byte of a two-byte UTF-8 sequence without its second byte, which decodes to a single
  // U+FFFD.
  send_datagram(port, "\xc3");
  send_datagram(port, gga);
  // Each datagram is decoded by itself; what one tick brings comes as one event. The empty
  // datagram adds nothing.
  const auto after = [&](const std::vector<RecordingAppHandle::Event>& events) {
    return joined_text({events.begin() + static_cast<long>(seen), events.end()}, "u");
  };
  ASSERT_TRUE(page->wait_until([&](const auto& events) { return after(events) == "\uFFFD" + gga; }, 10s))
      << after(page->events());

  EXPECT_EQ(answer_json(stop_nmea_listener({"stop_nmea_listener", json{{"id", "u"}}, page, nullptr})), "null");
  // The port comes free within about a second of the stop.
  EXPECT_TRUE(testing_support::eventually(
      [&] {
        // Only the "Could not listen" failure means the port is still held. Another answer, such
        // as the one saying that no datagrams arrived, shows that the read could bind it.
        return !read_answer({{"host", ""}, {"port", port}, {"protocol", "udp"}, {"timeoutMs", 500}})
                    .starts_with("\"Could not listen");
      },
      10s));
}

TEST(NmeaListener, AUdpFloodBecomesAtMostOneBoundedEventPerTickAndIsLoggedOnce) {
  // Collects the process-wide log while it lives and puts the previous sink back at its end. The
  // listener logs from its own thread, hence the mutex, and taken() hands out a copy made under
  // it.
  struct LogLines {
    std::mutex mutex;
    std::vector<std::string> lines;
    LogSink previous;
    LogLines() {
      previous = set_log_sink([this](LogLevel, std::string_view line) {
        const std::lock_guard lock(mutex);
        lines.emplace_back(line);
      });
    }
    ~LogLines() { set_log_sink(std::move(previous)); }
    std::vector<std::string> taken() {
      const std::lock_guard lock(mutex);
      return lines;
    }
  } log;
  const auto logged = [&] { return log.taken(); };
  // The listener's clock stands still until the test moves it on.
  auto clock = std::make_shared<std::atomic<std::int64_t>>(0);
  const auto advance = [&] { *clock += std::chrono::nanoseconds(100ms).count(); };
  NmeaListenerTiming timing = quick;
  timing.tick = 100ms;
  timing.tick_bytes = 1000;
  // The clock is captured by shared pointer because the listener is only told to stop at the end,
  // not joined: its thread may read the time after the test body has returned.
  timing.now = [clock] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(clock->load())); };

  auto page = std::make_shared<RecordingAppHandle>();
  const auto port = free_udp_port();
  ASSERT_TRUE(spawn_nmea_listener({page, "flood", "", port, "udp"}, timing));
  ASSERT_TRUE(testing_support::eventually([&] { return udp_port_bound(port); }, 30s));
  const std::size_t seen = 0;

  // A hundred lines of 40 bytes at once: 25 fit in one event, the rest are dropped.
  const auto line = [](int i) { return fmt::format("$GPTXT,{:03},{}*00\r\n", i, std::string(24, 'x')); };
  ASSERT_EQ(line(0).size(), 40u);
  for (int i = 0; i < 100; ++i) send_datagram(port, line(i));
  // The log line shows that the listener has read past its bound. As the clock has not moved, the
  // tick is still open and no event may have been sent.
  ASSERT_TRUE(testing_support::eventually([&] { return logged().size() == 1; }, 10s));
  EXPECT_TRUE(page->events().size() == seen) << "nothing before the tick ends";
  advance();
  ASSERT_TRUE(page->wait_for_count(seen + 1, 10s));
  std::string first_25;
  // 25 lines of 40 bytes fill the 1000 bytes of a tick exactly. The earliest lines are the ones
  // kept, in order, and what comes after them is dropped.
  for (int i = 0; i < 25; ++i) first_25 += line(i);
  EXPECT_EQ(page->events()[seen].payload.at("text"), first_25);

  // Another flood: still no event over the bound, and nothing more in the log.
  for (int i = 0; i < 100; ++i) send_datagram(port, line(i));
  for (int tick = 0; tick < 5; ++tick) {
    // The real pause gives the listener's thread time to take in datagrams and notice the clock,
    // which moves by exactly one tick per round.
    std::this_thread::sleep_for(50ms);
    advance();
  }
  for (const auto& event : page->events()) EXPECT_LE(event.payload.at("text").get<std::string>().size(), 1000u);
  EXPECT_EQ(logged(),
            std::vector<std::string>{fmt::format(
                "nmea listener flood: more than 1000 bytes within 100 ms on UDP port {}; dropping the excess", port)});
  if (auto flag = nmea_listener_registry("flood", false)) flag->store(true);
}

TEST(NmeaListener, AStartUnderAUsedIdEndsTheOldListener) {
  // Passing true registers a new flag under the id and sets the one it replaces, which tells the
  // old listener to end. Passing false takes the flag out and returns it, so a second call finds
  // nothing. Ids are compared with their case.
  auto old_flag = nmea_listener_registry("same", true);
  ASSERT_TRUE(old_flag);
  auto new_flag = nmea_listener_registry("same", true);
  EXPECT_TRUE(old_flag->load());
  EXPECT_FALSE(new_flag->load());
  EXPECT_EQ(nmea_listener_registry("same", false), new_flag);
  EXPECT_EQ(nmea_listener_registry("same", false), nullptr);
  EXPECT_EQ(nmea_listener_registry("Same", false), nullptr);
}

TEST(NmeaListener, StoppingAnUnknownIdAnswersNullAndArgumentsAreChecked) {
  EXPECT_EQ(answer_json(stop_nmea_listener({"stop_nmea_listener", json{{"id", "never"}}, nullptr, nullptr})), "null");
  EXPECT_EQ(answer_json(stop_nmea_listener({"stop_nmea_listener", std::vector<std::uint8_t>{1}, nullptr, nullptr})),
            json("invalid args `id` for command `stop_nmea_listener`: command stop_nmea_listener expected a value for "
                 "key id but the IPC call used a bytes payload")
                .dump());
  EXPECT_EQ(answer_json(start_nmea_listener({"start_nmea_listener",
                                             json{{"id", "a"}, {"host", "h"}, {"port", 70000}, {"protocol", "tcp"}},
                                             nullptr, nullptr})),
            json("invalid args `port` for command `start_nmea_listener`: invalid value: integer `70000`, expected u16")
                .dump());
  // The port 70000 exceeds the 65535 a u16 can hold, and the refused start must leave no entry
  // behind in the registry.
  EXPECT_EQ(nmea_listener_registry("a", false), nullptr);
}

TEST(NmeaListener, AnUnreachableFeedIsRetriedSilentlyUntilStopped) {
  auto page = std::make_shared<RecordingAppHandle>();
  std::uint16_t closed_port;
  {
    TcpFeed gone([](int) {});
    closed_port = gone.port();
  }
  // The start succeeds although nothing listens on the port, since connecting is left to the
  // listener's thread. Its failed attempts must not reach the page as events.
  ASSERT_TRUE(spawn_nmea_listener({page, "gone", "127.0.0.1", closed_port, "tcp"}, quick));
  std::this_thread::sleep_for(300ms);
  if (auto flag = nmea_listener_registry("gone", false)) flag->store(true);
  EXPECT_TRUE(page->events().empty());
}

}  // namespace
}  // namespace app::native
