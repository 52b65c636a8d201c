#include "hub/position/nmea_feed.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "testing/loopback_test_sockets.hpp"
#include "testing/nmea_stream_feed.hpp"
#include "testing/nmea_test_lines.hpp"

namespace hub {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing_lines::nmea_line;

const std::string gga = nmea_line("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
// The RMC of the GGA's cycle (its time), for another position.
const std::string rmc = nmea_line("GPRMC,123519,A,4807.100,N,01131.200,E,3.5,084.4,230394,003.1,W");

template <class T>
T run(asio::awaitable<T> task) {
  asio::io_context io;
  auto future = asio::co_spawn(io, std::move(task), asio::use_future);
  while (future.wait_for(0s) != std::future_status::ready) io.run_one();
  return future.get();
}

NmeaFeedTiming quick(std::chrono::milliseconds listen, std::chrono::milliseconds connect = 1s) {
  NmeaFeedTiming timing;
  timing.connect = connect;
  timing.listen = listen;
  return timing;
}

// A TCP feed on loopback for one connection: sends each chunk after its delay, then holds the
// connection open for `hold` (or closes it at once).
class TcpFeed {
 public:
  struct Chunk {
    std::chrono::milliseconds after;
    std::string bytes;
  };
  TcpFeed(std::vector<Chunk> chunks, std::chrono::milliseconds hold) {
    const auto listener = testing_sockets::listen_loopback(4);
    listener_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this, chunks = std::move(chunks), hold] {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      for (const auto& c : chunks) {
        std::this_thread::sleep_for(c.after);
        ::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
      }
      const auto until = std::chrono::steady_clock::now() + hold;
      while (!stop_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
      ::close(fd);
    });
  }
  ~TcpFeed() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Sends one datagram to 127.0.0.1:port every 50 ms until it is dropped.
class UdpFeed {
 public:
  UdpFeed(std::uint16_t port, std::string datagram) {
    thread_ = std::thread([this, port, datagram = std::move(datagram)] {
      const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(port);
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      while (!stop_) {
        ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        std::this_thread::sleep_for(50ms);
      }
      ::close(fd);
    });
  }
  ~UdpFeed() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A receiver behind a serial-to-TCP bridge at 9600 baud: its sentences trickle in a few bytes at a
// time. Each piece is sent only once the reader has taken everything before it off its socket, so
// every read returns one piece, however fast or slow the machine. The receiver keeps talking from
// one connection to the next: a new connection joins it mid-cycle, where the last one left.
class SerialPacedFeed {
 public:
  static constexpr std::size_t piece_bytes = 16;  // about what 9600 baud brings in 17 ms

  // Cycle i: RMC, GGA, GSA and two GSVs of the UTC time 12:00:i, speed i knots and HDOP 1.i, so a
  // fix shows which cycles its members came from.
  static std::string cycle(int i) {
    char time[16], lon[16], sog[16], hdop[16];
    std::snprintf(time, sizeof time, "12%02d%02d.00", (i / 60) % 60, i % 60);
    std::snprintf(lon, sizeof lon, "%09.4f", 1131.0 + i * 0.01);
    std::snprintf(sog, sizeof sog, "%d.0", i);
    std::snprintf(hdop, sizeof hdop, "%.1f", 1.0 + (i % 10) / 10.0);
    return nmea_line(std::string("GPRMC,") + time + ",A,4807.038,N," + lon + ",E," + sog + ",084.4,230394,003.1,W,A") +
           "\r\n" +
           nmea_line(std::string("GPGGA,") + time + ",4807.038,N," + lon + ",E,1,08," + hdop + ",545.4,M,,M,,") +
           "\r\n" + nmea_line("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1") + "\r\n" +
           nmea_line("GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45") + "\r\n" +
           nmea_line("GPGSV,2,2,08,15,51,176,43,24,30,044,44,25,04,113,,29,60,276,47") + "\r\n";
  }

  SerialPacedFeed() {
    const auto listener = testing_sockets::listen_loopback(4);
    listener_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { serve(); });
  }
  ~SerialPacedFeed() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  // The reader's end of the connection: the socket of this process whose address is the peer's.
  static int reader_socket(int accepted) {
    sockaddr_in peer{}, local{};
    socklen_t len = sizeof peer;
    ::getpeername(accepted, reinterpret_cast<sockaddr*>(&peer), &len);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      const int fd = std::stoi(entry.path().filename().string());
      len = sizeof local;
      if (fd == accepted || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) continue;
      if (local.sin_family == AF_INET && local.sin_port == peer.sin_port &&
          local.sin_addr.s_addr == peer.sin_addr.s_addr) {
        return fd;
      }
    }
    return -1;
  }
  static bool hung_up(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }
  // Waits until the reader has read all that was sent; false once it has gone.
  bool taken(int accepted, int reader) const {
    for (;;) {
      if (stop_ || hung_up(accepted)) return false;
      int unread = 0;
      if (::ioctl(reader, FIONREAD, &unread) != 0) return false;
      if (unread == 0) return true;
      std::this_thread::sleep_for(200us);
    }
  }
  void serve() {
    while (!stop_) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      const int reader = reader_socket(fd);
      while (reader >= 0 && taken(fd, reader)) {
        if (pending_.empty()) pending_ = cycle(next_cycle_++);
        const auto piece = pending_.substr(0, piece_bytes);
        if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(piece.size())) break;
        pending_.erase(0, piece.size());
      }
      ::close(fd);
    }
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::string pending_;
  int next_cycle_ = 0;
};

TEST(NmeaFeedText, StreamReadsOnlyUpToTheLastLineEnd) {
  NmeaStreamText text;
  EXPECT_FALSE(text.add(gga.substr(0, 20)));
  EXPECT_FALSE(text.add(gga.substr(20)));  // complete but without its line end
  EXPECT_TRUE(text.received());
  EXPECT_FALSE(text.latest());
  EXPECT_FALSE(text.add("\r\n"));  // read, but its cycle may bring an RMC yet
  ASSERT_TRUE(text.latest());
  EXPECT_EQ(text.latest()->sats, 8u);
  const auto fix = text.add(rmc + "\r\n");
  ASSERT_TRUE(fix);
  EXPECT_NEAR(fix->lat, 48.118333, 1e-6);
  EXPECT_EQ(fix->sats, 8u);
  EXPECT_EQ(fix->sogKn, 3.5);
}

TEST(NmeaFeedText, DatagramsEachEndALine) {
  NmeaDatagramText text;
  EXPECT_FALSE(text.received());
  EXPECT_FALSE(text.add("\xFF\xFEnot nmea"));
  EXPECT_TRUE(text.received());
  EXPECT_FALSE(text.add(gga));                  // no line end of its own
  const auto fix = text.add("\xC3\r\n" + rmc);  // an invalid byte on a line of its own spoils nothing
  ASSERT_TRUE(fix);
  EXPECT_EQ(fix->sogKn, 3.5);
  EXPECT_EQ(fix->sats, 8u);
}

TEST(NmeaFeedText, TextWithoutFixStaysBounded) {
  const std::string junk(1000, 'x');
  NmeaStreamText stream, unended;
  NmeaDatagramText datagrams;
  for (int i = 0; i < 200; ++i) {
    EXPECT_FALSE(stream.add(junk + "\n"));
    EXPECT_FALSE(unended.add(junk));
    EXPECT_FALSE(datagrams.add(junk));
    EXPECT_LE(stream.bytes().size(), nmea_text_limit + junk.size() + 1);
    EXPECT_LE(unended.bytes().size(), nmea_text_limit + junk.size() + 1);
  }
  // A sentence arriving after the cut-backs still reads.
  EXPECT_TRUE(stream.add(rmc + "\n" + gga + "\n"));
  EXPECT_TRUE(unended.add("\n" + rmc + "\n" + gga + "\n"));
  EXPECT_TRUE(datagrams.add(rmc + "\n" + gga));
}

TEST(NmeaFeedText, SerialPacedCyclesMakeOneFixEach) {
  // Four cycles, a few bytes per read, joined in the middle of the first: three whole cycles.
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += SerialPacedFeed::cycle(i);
  bytes.erase(0, bytes.find("$GPGGA"));
  NmeaStreamText text;
  std::vector<NmeaFix> fixes;
  for (std::size_t at = 0; at < bytes.size(); at += SerialPacedFeed::piece_bytes) {
    if (auto fix = text.add(bytes.substr(at, SerialPacedFeed::piece_bytes))) fixes.push_back(*fix);
  }
  ASSERT_EQ(fixes.size(), 3u);
  for (std::size_t i = 0; i < fixes.size(); ++i) {
    const int cycle = static_cast<int>(i) + 1;
    EXPECT_EQ(fixes[i].sogKn, double(cycle));
    EXPECT_NEAR(fixes[i].hdop.value_or(0), 1.0 + cycle / 10.0, 1e-9);
    EXPECT_NEAR(fixes[i].lon, 11 + (31 + cycle * 0.01) / 60, 1e-9);
    EXPECT_EQ(fixes[i].sats, 8u);
  }
}

TEST(NmeaFeedTcp, ReadsAFixFromTheFeed) {
  // One cycle's GGA and RMC are the whole fix: the feed then keeps the line open and silent until
  // the test ends, so a reader that waited for more would reach its limit instead.
  TcpFeed feed({{0ms, "$GPGSV,garbage\r\n" + gga + "\r\n" + rmc + "\r\n"}}, 120s);
  const auto fix = run(read_nmea_tcp_fix("127.0.0.1", feed.port(), quick(60s)));
  ASSERT_TRUE(fix) << fix.error();
  EXPECT_NEAR(fix->lat, 48.118333, 1e-6);
  EXPECT_EQ(fix->sats, 8u);
}

TEST(NmeaFeedTcp, FeedThatClosesGivesItsNewestFix) {
  TcpFeed feed({{0ms, gga + "\r\n"}}, 0ms);
  const auto fix = run(read_nmea_tcp_fix("127.0.0.1", feed.port(), quick(60s)));
  ASSERT_TRUE(fix) << fix.error();
  EXPECT_EQ(fix->sats, 8u);
  EXPECT_FALSE(fix->sogKn);
}

TEST(NmeaFeedTcp, SerialPacedReceiverGivesCombinedFixes) {
  // Each poll connects anew and ends at its first whole cycle; every fix holds one cycle's RMC
  // and GGA, never alternating halves.
  SerialPacedFeed feed;
  std::optional<double> last_sog;
  for (int poll = 0; poll < 6; ++poll) {
    const auto fix = run(read_nmea_tcp_fix("127.0.0.1", feed.port(), quick(60s)));
    ASSERT_TRUE(fix) << fix.error();
    ASSERT_TRUE(fix->sogKn && fix->hdop && fix->sats) << "poll " << poll;
    const int cycle = static_cast<int>(*fix->sogKn);
    EXPECT_NEAR(*fix->hdop, 1.0 + (cycle % 10) / 10.0, 1e-9) << "poll " << poll;
    EXPECT_NEAR(fix->lon, 11 + (31 + cycle * 0.01) / 60, 1e-9) << "poll " << poll;
    if (last_sog) {
      EXPECT_GT(*fix->sogKn, *last_sog);
    }
    last_sog = fix->sogKn;
  }
}

TEST(NmeaFeedTcp, SentenceCountsOnlyOnceItsLineEndArrives) {
  {
    // The sentence without its line end, then the feed closes.
    TcpFeed feed({{0ms, gga}}, 0ms);
    const auto fix = run(read_nmea_tcp_fix("127.0.0.1", feed.port(), quick(60s)));
    ASSERT_FALSE(fix);
    EXPECT_EQ(fix.error(), "127.0.0.1:" + std::to_string(feed.port()) +
                               " sends NMEA but no valid fix yet (receiver still acquiring?)");
  }
  {
    TcpFeed feed({{0ms, gga + "\r\n" + rmc}, {100ms, "\n"}}, 120s);
    const auto fix = run(read_nmea_tcp_fix("127.0.0.1", feed.port(), quick(60s)));
    ASSERT_TRUE(fix) << fix.error();
    EXPECT_EQ(fix->sogKn, 3.5);
  }
}

TEST(NmeaFeedTcp, FailureTexts) {
  const auto silent_port = testing_sockets::free_loopback_port(SOCK_STREAM);
  const auto refused = run(read_nmea_tcp_fix("127.0.0.1", silent_port, quick(1s)));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "127.0.0.1:" + std::to_string(silent_port) + " refused the connection (Connection refused)");

  // 192.0.2.1 routes into the test namespace's loopback, where connection attempts vanish.
  const auto unanswered = run(read_nmea_tcp_fix("192.0.2.1", 10110, quick(1s, 1s)));
  ASSERT_FALSE(unanswered);
  EXPECT_EQ(unanswered.error(), "192.0.2.1:10110 did not answer within 1 s");

  TcpFeed closing({}, 0ms);  // accepts, sends nothing, closes
  const auto quiet = run(read_nmea_tcp_fix("127.0.0.1", closing.port(), quick(1s)));
  ASSERT_FALSE(quiet);
  EXPECT_EQ(quiet.error(),
            "connected to 127.0.0.1:" + std::to_string(closing.port()) + " but no NMEA sentences arrived in 1 s");
}

// A receiver that sends each sentence in a datagram of its own, the next only once the reader
// has taken the last off its socket (the reader's socket: this process's UDP socket on `port`).
class SentencePacedDatagrams {
 public:
  SentencePacedDatagrams(std::uint16_t port, std::string sentences) {
    thread_ = std::thread([this, port, sentences = std::move(sentences)] {
      const int out = ::socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(port);
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const int reader = wait_for_reader(port, out);
      for (std::size_t at = 0; reader >= 0 && at < sentences.size();) {
        const auto end = sentences.find('\n', at);
        const auto line = sentences.substr(at, end - at + 1);
        at = end + 1;
        ::sendto(out, line.data(), line.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        int unread = 1;
        while (!stop_ && ::ioctl(reader, FIONREAD, &unread) == 0 && unread > 0) std::this_thread::sleep_for(200us);
        if (stop_) break;
      }
      ::close(out);
    });
  }
  ~SentencePacedDatagrams() {
    stop_ = true;
    thread_.join();
  }

 private:
  int wait_for_reader(std::uint16_t port, int own) const {
    while (!stop_) {
      for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in local{};
        socklen_t len = sizeof local;
        int type = 0;
        socklen_t type_len = sizeof type;
        if (fd == own || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) continue;
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_len) != 0 || type != SOCK_DGRAM) continue;
        if (local.sin_family == AF_INET && ntohs(local.sin_port) == port) return fd;
      }
      std::this_thread::sleep_for(1ms);
    }
    return -1;
  }

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(NmeaFeedUdp, SentencePerDatagramGivesOneCombinedFixPerCycle) {
  const auto port = testing_sockets::free_loopback_port(SOCK_DGRAM);
  std::string sentences;
  for (int i = 0; i < 3; ++i) sentences += SerialPacedFeed::cycle(i);
  sentences.erase(0, sentences.find("$GPGGA"));  // joined after the first cycle's RMC
  SentencePacedDatagrams feed(port, sentences);
  const auto fix = run(read_nmea_udp_fix(port, quick(60s)));
  ASSERT_TRUE(fix) << fix.error();
  EXPECT_EQ(fix->sogKn, 1.0);  // the first whole cycle, its RMC and GGA together
  EXPECT_NEAR(fix->hdop.value_or(0), 1.1, 1e-9);
  EXPECT_EQ(fix->sats, 8u);
}

TEST(NmeaFeedUdp, ReadsAFixFromDatagrams) {
  const auto port = testing_sockets::free_loopback_port(SOCK_DGRAM);
  UdpFeed feed(port, gga + "\r\n" + rmc + "\r\n");
  const auto fix = run(read_nmea_udp_fix(port, quick(60s)));
  ASSERT_TRUE(fix) << fix.error();
  EXPECT_NEAR(fix->lat, 48.118333, 1e-6);  // the RMC's position with the GGA's satellites
  EXPECT_EQ(fix->sats, 8u);
}

TEST(NmeaFeedUdp, FailureTexts) {
  const auto port = testing_sockets::free_loopback_port(SOCK_DGRAM);
  const auto silent = run(read_nmea_udp_fix(port, quick(1s)));
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error(), "no NMEA datagrams arrived on UDP port " + std::to_string(port) +
                                " in 1 s (is the feed pointed at this hub?)");
  {
    UdpFeed noise(port, "\x01\x02 binary chatter");
    const auto acquiring = run(read_nmea_udp_fix(port, quick(500ms)));
    ASSERT_FALSE(acquiring);
    EXPECT_EQ(acquiring.error(), "the UDP feed on port " + std::to_string(port) +
                                     " sends NMEA but no valid fix yet (receiver still acquiring?)");
  }
  // A port held by another listener, even one that allows sharing, is not shared by the poll.
  asio::io_context io;
  auto holder = bind_udp_socket(io.get_executor(), port);
  ASSERT_TRUE(holder) << holder.error().message();
  const auto busy = run(read_nmea_udp_fix(port, quick(1s)));
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), "UDP port " + std::to_string(port) +
                              " is in use by another program on this computer (a chart plotter?) — the hub will not "
                              "share a navigation feed's port; send the feed to a different port for the hub");
}

TEST(NmeaFeedUdp, ListenSocketsShareTheirPortAndReceive) {
  asio::io_context io;
  const auto port = testing_sockets::free_loopback_port(SOCK_DGRAM);
  auto first = bind_udp_socket(io.get_executor(), port);
  auto second = bind_udp_socket(io.get_executor(), port);
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_TRUE(first->non_blocking());
  asio::socket_base::broadcast broadcast;
  first->get_option(broadcast);
  EXPECT_TRUE(broadcast.value());
  EXPECT_EQ(first->local_endpoint().port(), port);

  UdpFeed feed(port, rmc);
  // Either socket may be handed the datagram; neither blocks.
  pollfd ready[] = {{first->native_handle(), POLLIN, 0}, {second->native_handle(), POLLIN, 0}};
  ASSERT_GT(::poll(ready, 2, 60'000), 0);
  char buffer[512];
  boost::system::error_code ec;
  std::size_t n = first->receive(asio::buffer(buffer), 0, ec);
  if (n == 0) n = second->receive(asio::buffer(buffer), 0, ec);
  EXPECT_EQ(std::string(buffer, n), rmc);
}

// Several calls on one executor, as the position poll makes them.
template <class T>
T run_on(asio::io_context& io, asio::awaitable<T> task) {
  auto future = asio::co_spawn(io, std::move(task), asio::use_future);
  io.restart();
  while (future.wait_for(0s) != std::future_status::ready) io.run_one();
  return future.get();
}

using testing_feeds::NmeaStreamFeed;

TEST(NmeaHeldFeed, ReadsEachCycleAsItComesOnOneConnection) {
  NmeaStreamFeed feed;  // cycle 0 as the connection opens
  const NmeaFeedAddress address{"127.0.0.1", feed.port(), false};
  asio::io_context io;
  HeldNmeaFeed held;
  EXPECT_FALSE(held.open_to(address));
  for (int cycle = 0; cycle < 5; ++cycle) {
    if (cycle > 0) {
      ASSERT_EQ(feed.send_cycle(), cycle);
    }
    const auto fix = run_on(io, held.next_fix(address, quick(60s)));
    ASSERT_TRUE(fix) << fix.error();
    EXPECT_NEAR(fix->lon, NmeaStreamFeed::longitude(cycle), 1e-9) << cycle;
    EXPECT_EQ(fix->sats, 8u);
    EXPECT_TRUE(held.open_to(address));
  }
  EXPECT_FALSE(held.open_to(NmeaFeedAddress{"127.0.0.1", feed.port(), true}));
  EXPECT_EQ(feed.connections(), 1);
  held.close();
  EXPECT_FALSE(held.open_to(address));
  EXPECT_TRUE(feed.wait_closed_by_reader(1));
}

TEST(NmeaHeldFeed, CallThatEndsWithoutAWholeCycleClosesTheFeed) {
  NmeaStreamFeed feed;
  const NmeaFeedAddress address{"127.0.0.1", feed.port(), false};
  const std::string port = std::to_string(feed.port());
  asio::io_context io;
  HeldNmeaFeed held;
  ASSERT_TRUE(run_on(io, held.next_fix(address, quick(60s))));

  // Silent: the one-shot read's failure, and the connection closed.
  auto silent = run_on(io, held.next_fix(address, quick(1s)));
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error(), "connected to 127.0.0.1:" + port + " but no NMEA sentences arrived in 1 s");
  EXPECT_FALSE(held.open_to(address));
  EXPECT_TRUE(feed.wait_closed_by_reader(1));

  // The next call connects again (and is greeted with cycle 1). Then only the RMC of cycle 2: at
  // the end of the listen time that half cycle is the fix, as a one-shot read would take it.
  const auto again = run_on(io, held.next_fix(address, quick(60s)));
  ASSERT_TRUE(again) << again.error();
  EXPECT_NEAR(again->lon, NmeaStreamFeed::longitude(1), 1e-9);
  EXPECT_EQ(feed.connections(), 2);
  const auto two = NmeaStreamFeed::cycle(2);
  ASSERT_TRUE(feed.send_bytes(two.substr(0, two.find("$GPGGA"))));
  const auto half = run_on(io, held.next_fix(address, quick(300ms)));
  ASSERT_TRUE(half) << half.error();
  EXPECT_NEAR(half->lon, NmeaStreamFeed::longitude(2), 1e-9);
  EXPECT_FALSE(half->sats);
  EXPECT_FALSE(held.open_to(address));
  EXPECT_TRUE(feed.wait_closed_by_reader(2));

  // Sentences but no fix: the one-shot read's text for a receiver still acquiring.
  const auto third = run_on(io, held.next_fix(address, quick(60s)));
  ASSERT_TRUE(third) << third.error();
  ASSERT_TRUE(feed.send_bytes(nmea_line("GPGGA,120009.00,,,,,0,00,,,M,,M,,") + "\r\n"));
  const auto acquiring = run_on(io, held.next_fix(address, quick(300ms)));
  ASSERT_FALSE(acquiring);
  EXPECT_EQ(acquiring.error(), "127.0.0.1:" + port + " sends NMEA but no valid fix yet (receiver still acquiring?)");
}

TEST(NmeaHeldFeed, FeedThatClosesAfterEachCycleIsOpenedAgainWithinTheCall) {
  NmeaStreamFeed feed(true, true);
  const NmeaFeedAddress address{"127.0.0.1", feed.port(), false};
  asio::io_context io;
  HeldNmeaFeed held;
  for (int cycle = 0; cycle < 3; ++cycle) {
    const auto fix = run_on(io, held.next_fix(address, quick(60s)));
    ASSERT_TRUE(fix) << fix.error();
    EXPECT_NEAR(fix->lon, NmeaStreamFeed::longitude(cycle), 1e-9);
    EXPECT_EQ(feed.connections(), cycle + 1);
  }

  // One that closes without a word fails at once, as a one-shot read does.
  NmeaStreamFeed mute(false, true);
  const NmeaFeedAddress mute_address{"127.0.0.1", mute.port(), false};
  const auto quiet = run_on(io, held.next_fix(mute_address, quick(60s)));
  ASSERT_FALSE(quiet);
  EXPECT_EQ(quiet.error(),
            "connected to 127.0.0.1:" + std::to_string(mute.port()) + " but no NMEA sentences arrived in 60 s");
  EXPECT_EQ(mute.connections(), 1);
  EXPECT_FALSE(held.open_to(mute_address));
}

TEST(NmeaHeldFeed, UdpFeedKeepsItsPortBoundUntilClosed) {
  const auto port = testing_sockets::free_loopback_port(SOCK_DGRAM);
  const NmeaFeedAddress address{"", port, true};
  const int out = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto send_cycle = [&](int i) {
    const auto text = NmeaStreamFeed::cycle(i);
    ::sendto(out, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  };

  asio::io_context io;
  HeldNmeaFeed held;
  // The first call binds the port and then waits: its cycle is sent once it waits.
  auto first = asio::co_spawn(io, held.next_fix(address, quick(60s)), asio::use_future);
  io.poll();
  ASSERT_TRUE(held.open_to(address));
  send_cycle(0);
  while (first.wait_for(0s) != std::future_status::ready) io.run_one();
  const auto fix = first.get();
  ASSERT_TRUE(fix) << fix.error();
  EXPECT_NEAR(fix->lon, NmeaStreamFeed::longitude(0), 1e-9);
  for (int cycle = 1; cycle < 4; ++cycle) {
    send_cycle(cycle);
    const auto next = run_on(io, held.next_fix(address, quick(60s)));
    ASSERT_TRUE(next) << next.error();
    EXPECT_NEAR(next->lon, NmeaStreamFeed::longitude(cycle), 1e-9);
  }
  // Held: the port is taken. Closed: it is free again.
  const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(port);
  EXPECT_NE(::bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  held.close();
  EXPECT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  ::close(probe);
  ::close(out);
}

}  // namespace
}  // namespace hub
