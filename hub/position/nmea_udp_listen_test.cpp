/*
 * Tests the UDP listening from its parts up to the whole run: the error texts, the grouping of
 * samples, one listening task and then collect_udp_listens. The grouping tests use made-up
 * samples, while the others work with real sockets and the kernel's tables. A port is held either
 * by a plain socket in the test process or by a Python child process, since the code must tell
 * these two cases apart. The tests use fixed port numbers, which must be free on the machine.
 */
#include "hub/position/nmea_udp_listen.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "hub/position/nmea_feed.hpp"
#include "testing/nmea_test_lines.hpp"
#include "testing/process.hpp"

namespace hub {
namespace nmea_udp_listen_test {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing_lines::nmea_line;

// A source built from vdm alone reports no fix, while one that includes gga does; the grouping
// test relies on this difference.
const std::string gga = nmea_line("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
const std::string rmc = nmea_line("GPRMC,123520,A,4807.100,N,01131.200,E,3.5,084.4,230394,003.1,W");
const std::string gsv = nmea_line("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00");
const std::string vdm = nmea_line("AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0", '!');

// Ends at the open parenthesis because the system's own message and a closing one follow, and that
// message varies.
constexpr std::string_view chart_plotter_text =
    "another program on this computer holds this port (a chart plotter?) — its TCP feed can still be found (";
constexpr std::string_view own_source_text =
    "the hub's own position source is listening on this port — a feed sent here is already the hub's GPS source";

// Binds to all interfaces, as the zeroed address means, and without address reuse, so a later bind
// to the port fails. Returns -1 if the bind fails; otherwise the caller closes the descriptor.
int udp_socket_on(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  return ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? fd : -1;
}

// Sends one datagram over loopback from a fresh socket, so the sender's port can differ each time
// while its address stays 127.0.0.1.
void send_to(std::uint16_t port, std::string_view bytes) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::close(fd);
}

// Another program holding a UDP port, without sharing it.
class PortHolder {
 public:
  explicit PortHolder(std::uint16_t port)
      : process_("/usr/bin/python3", {{"-c",
                                       "import socket, sys, time\n"
                                       "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                                       "s.bind(('0.0.0.0', " +
                                           std::to_string(port) +
                                           "))\n"
                                           "print('ready', file=sys.stderr, flush=True)\n"
                                           "time.sleep(120)\n"},
                                      {}}) {
    // The child prints "ready" only after its bind, so the port is already taken when the
    // constructor returns. It then sleeps for 120 seconds, and a test must be done with the port
    // by then.
    if (!process_.wait_for_stderr("ready", 60s)) throw std::runtime_error("the port holder did not start");
  }

 private:
  testing_support::ChildProcess process_;
};

TEST(NmeaUdpListen, AHeldPortIsToldAsSuchAndOtherErrorsByTheirOwnText) {
  const auto in_use = make_error_code(asio::error::address_in_use);
  const auto denied = make_error_code(asio::error::access_denied);
  const auto other = make_error_code(asio::error::no_buffer_space);
  EXPECT_EQ(port_in_use_text(in_use), std::string(chart_plotter_text) + in_use.message() + ")");
  EXPECT_EQ(port_in_use_text(denied), std::string(chart_plotter_text) + denied.message() + ")");
  EXPECT_EQ(port_in_use_text(other), other.message());
}

// Covers three cases: 41001 is held here, 41002 by the child and 41003 by nobody. Port 41002 is
// listed in the kernel's table too, but its inode matches no descriptor of this process.
TEST(NmeaUdpListen, APortTheHubItselfHoldsIsToldAsTheHubsOwn) {
  const int own = udp_socket_on(41001);
  ASSERT_GE(own, 0);
  const PortHolder other_program(41002);
  const auto in_use = make_error_code(asio::error::address_in_use);

  EXPECT_TRUE(udp_port_held_by_this_process(41001));
  EXPECT_FALSE(udp_port_held_by_this_process(41002));
  EXPECT_FALSE(udp_port_held_by_this_process(41003));
  EXPECT_EQ(skipped_port_text(in_use, 41001), own_source_text);
  EXPECT_EQ(skipped_port_text(in_use, 41002), port_in_use_text(in_use));
  ::close(own);
}

TEST(NmeaUdpListen, DatagramsAreSummedUpPerSenderAndPort) {
  const std::vector<UdpSample> samples = {
      {"127.0.0.2", 2000, gga},          {"127.0.0.1", 2000, gsv + "\r\n"},        {"127.0.0.1", 1456, vdm},
      {"127.0.0.1", 2000, gga + "\r\n"}, {"10.0.0.9", 2000, "$GPGGA,no checksum"},
  };
  const auto sources = group_udp_samples(samples);
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0].host, "127.0.0.1");
  EXPECT_EQ(sources[0].port, 1456);
  EXPECT_EQ(sources[0].protocol, "udp");
  EXPECT_EQ(sources[0].talkers, std::vector<std::string>{"AI"});
  EXPECT_FALSE(sources[0].fix);
  EXPECT_EQ(sources[1].host, "127.0.0.1");
  EXPECT_EQ(sources[1].port, 2000);
  // GSV arrived first, yet GGA leads the list and also supplies the sample line.
  EXPECT_EQ(sources[1].sentences, (std::vector<std::string>{"GGA", "GSV"}));
  EXPECT_EQ(sources[1].sample, gga);
  EXPECT_TRUE(sources[1].fix);
  EXPECT_EQ(sources[2].host, "127.0.0.2");
}

TEST(NmeaUdpListen, ASendersTextStopsGrowingPastItsLimit) {
  std::string large;
  while (large.size() + gsv.size() + 2 <= nmea_udp_group_limit - 1) large += gsv + "\r\n";
  // The loop stops before this size, so the resize only adds spaces and cuts no sentence. With the
  // line feed the text is 65535 long, which is not over the limit: gga is still added, and only
  // then is rmc refused.
  large.resize(nmea_udp_group_limit - 1, ' ');  // with its line feed exactly at the limit
  const std::vector<UdpSample> samples = {
      {"127.0.0.1", 2000, large}, {"127.0.0.1", 2000, gga}, {"127.0.0.1", 2000, rmc}};
  const auto sources = group_udp_samples(samples);
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].sentences, (std::vector<std::string>{"GGA", "GSV"}));
}

TEST(NmeaUdpListen, AListenKeepsTheDatagramsThatHoldAnNmeaLine) {
  asio::io_context io;
  // Port 0 lets the kernel choose a free port, which is read back for sending.
  auto socket = bind_udp_socket(io.get_executor(), 0);
  ASSERT_TRUE(socket);
  const auto port = socket->local_endpoint().port();
  // The socket is already bound, so the kernel queues these datagrams until the task starts to
  // receive.
  send_to(port, gsv + "\r\n" + gga + "\r\n");
  // The length is given because the text starts with a zero byte, which would otherwise end it at
  // once.
  send_to(port, std::string("\x00\x01\xff\xfe binary", 11));
  send_to(port, "no NMEA here\r\n");
  send_to(port, "\xff\r\n" + vdm);  // a broken byte does not hide the line after it

  // The port passed in is only a label for the samples, so they show 2002 and not the port really
  // used.
  auto future = asio::co_spawn(io, nmea_udp_listen_task(std::move(*socket), 2002, 300ms), asio::use_future);
  io.run();
  const auto samples = future.get();
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0], (UdpSample{"127.0.0.1", 2002, gsv + "\r\n" + gga + "\r\n"}));
  // The broken byte comes back as the three bytes of the Unicode replacement character.
  EXPECT_EQ(samples[1].text, "\xEF\xBF\xBD\r\n" + vdm);
}

// Of four ports, 40111 is held by the child and 40112 by this process, so only 40110 and 40113 are
// listened on.
TEST(NmeaUdpListen, EveryPortThatBindsIsListenedOnAndTheOthersAreSkipped) {
  constexpr std::uint16_t ports[] = {40110, 40111, 40112, 40113};
  const PortHolder other_program(40111);
  const int own = udp_socket_on(40112);
  ASSERT_GE(own, 0);

  asio::io_context io;
  auto future = asio::co_spawn(io, collect_udp_listens(ports, 1500ms), asio::use_future);
  // The hub side runs on its own thread so that this one can keep sending. Datagrams sent before
  // the ports are bound are lost, and repeating them every 50 ms makes up for that.
  std::thread runner([&] { io.run(); });
  // A plotter broadcasting the whole time.
  while (future.wait_for(50ms) != std::future_status::ready) {
    send_to(40110, rmc + "\r\n");
    send_to(40113, gsv + "\r\n");
  }
  runner.join();
  ::close(own);

  const auto result = future.get();
  ASSERT_EQ(result.skipped.size(), 2u);
  EXPECT_EQ(result.skipped[0].protocol, "udp");
  EXPECT_EQ(result.skipped[0].port, 40111);
  // A result of 0 from rfind with position 0 means that the text starts with this sentence.
  EXPECT_EQ(result.skipped[0].error.rfind(chart_plotter_text, 0), 0u) << result.skipped[0].error;
  EXPECT_EQ(result.skipped[1].port, 40112);
  EXPECT_EQ(result.skipped[1].error, own_source_text);
  ASSERT_EQ(result.sources.size(), 2u);
  EXPECT_EQ(result.sources[0].port, 40110);
  EXPECT_EQ(result.sources[0].sentences, std::vector<std::string>{"RMC"});
  EXPECT_EQ(result.sources[1].port, 40113);
  EXPECT_EQ(result.sources[1].host, "127.0.0.1");
}

}  // namespace
}  // namespace nmea_udp_listen_test
}  // namespace hub
