// The real ovik-hub finding NMEA feeds in the test's own network namespace: TCP feeds on other
// addresses of the namespace's /24, plotters broadcasting to loopback, ports held by another
// program and by the hub's own position poll; one discovery for concurrent requests; and a
// namespace with nothing but loopback.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hub/core/hub_config.hpp"
#include "testing/hub_process.hpp"
#include "testing/loopback_http.hpp"
#include "testing/nmea_test_lines.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace nmea_discover_process_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using hub::testing_lines::nmea_line;
using nlohmann::ordered_json;
using testing_support::ChildProcess;
using testing_support::ProcessOptions;
using testing_support::TempDir;

// The two keys must match the member entries in keyed_config(), which gives the first the control
// role and the second the monitor role.
constexpr std::string_view control_key = "k-control-0123456789";
constexpr std::string_view monitor_key = "k-monitor-0123456789";

const std::string gga = nmea_line("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
const std::string rmc = nmea_line("GPRMC,123520,A,4807.100,N,01131.200,E,3.5,084.4,230394,003.1,W");
const std::string gsv = nmea_line("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00");
const std::string vtg = nmea_line("IIVTG,054.7,T,034.4,M,005.5,N,010.2,K");

using Reply = testing_support::HttpReply;

// Blocks until the hub has answered, which takes seconds for a full discovery, so concurrent
// callers need threads of their own.
Reply discover(std::string_view key) {
  return testing_support::keyed_api_call(testing_support::hub_port, "POST", "/api/hub/gps/discover", key);
}

// A multiplexer's TCP port on one address of the namespace: every connection gets `lines` and
// is closed. Counts the connections.
class TcpFeed {
 public:
  TcpFeed(const std::string& address, std::uint16_t port, std::string lines) : lines_(std::move(lines)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The feed closes its connections first, so they can linger in TIME_WAIT on its side; address
    // reuse lets a later feed bind the same address and port regardless.
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    // Throwing here is before the thread starts, so a feed that failed to listen leaves no thread
    // to join.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0) {
      throw std::runtime_error("the TCP feed cannot listen");
    }
    // Connections are served one after the other on this thread; the loop ends when accept fails,
    // which the destructor brings about.
    thread_ = std::thread([this] {
      for (int fd; (fd = ::accept(listener_, nullptr, nullptr)) >= 0;) {
        connections_ += 1;
        ::send(fd, lines_.data(), lines_.size(), MSG_NOSIGNAL);
        ::close(fd);
      }
    });
  }
  // The shutdown wakes the blocked accept so the join can return. The descriptor is closed only
  // after the join, since its number could otherwise be reused while the thread still accepts on
  // it.
  ~TcpFeed() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int connections() const { return connections_; }

 private:
  std::string lines_;
  int listener_ = -1;
  // Atomic because the accept thread counts while the test thread reads.
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// Plotters broadcasting to the hub's loopback address until stopped.
class UdpSenders {
 public:
  explicit UdpSenders(std::vector<std::pair<std::uint16_t, std::string>> sends) : sends_(std::move(sends)) {
    thread_ = std::thread([this] {
      const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
      // The flag is looked at once per round, so stopping takes up to about 100 ms.
      while (!stop_) {
        for (const auto& [port, text] : sends_) {
          sockaddr_in to{};
          to.sin_family = AF_INET;
          to.sin_port = htons(port);
          to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
          ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        // Datagrams sent before the hub has bound a port are lost, so the same lines go out again
        // and again: about 80 rounds fall into a listen time of 8 s.
        std::this_thread::sleep_for(100ms);
      }
      ::close(fd);
    });
  }
  ~UdpSenders() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::vector<std::pair<std::uint16_t, std::string>> sends_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Another program holding a UDP port without sharing it.
std::unique_ptr<ChildProcess> hold_udp_port(std::uint16_t port) {
  // The script binds without SO_REUSEADDR. Linux shares a UDP port only when both sockets set that
  // option, so the hub's bind fails whatever the hub sets. "ready" is printed after the bind, and
  // the sleep keeps the port held well beyond one discovery.
  auto holder = std::make_unique<ChildProcess>(
      "/usr/bin/python3", ProcessOptions{{"-c", fmt::format("import socket, sys, time\n"
                                                            "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                                                            "s.bind(('0.0.0.0', {}))\n"
                                                            "print('ready', file=sys.stderr, flush=True)\n"
                                                            "time.sleep(120)\n",
                                                            port)},
                                         {}});
  // If the bind fails, Python exits without printing "ready", so a returned holder does hold the
  // port.
  if (!holder->wait_for_stderr("ready", 60s)) throw std::runtime_error("the port holder did not start");
  return holder;
}

// Whether the kernel lists a UDP socket bound to `port` in this namespace.
bool udp_port_bound(std::uint16_t port) {
  std::ifstream table("/proc/net/udp");
  // The table shows local addresses as hex address:port with four upper-case digits: 10110 becomes
  // ":277E" and 2000 becomes ":07D0".
  const std::string suffix = fmt::format(":{:04X}", port);
  std::string line;
  // The first line holds the column titles.
  std::getline(table, line);
  while (std::getline(table, line)) {
    // The first field is the slot number, the second the local address; the remote address after
    // it is left unread, so a peer's port cannot match.
    std::istringstream fields(line);
    std::string slot, local;
    if (fields >> slot >> local && local.ends_with(suffix)) return true;
  }
  return false;
}

hub::HubConfig keyed_config() {
  hub::HubConfig config;
  config.member_keys = {{std::string(control_key), "u-control", "control"},
                        {std::string(monitor_key), "u-monitor", "monitor"}};
  return config;
}

int count_of(std::string_view text, std::string_view needle) {
  int n = 0;
  // The search resumes one character further on, so overlapping matches count too: "aa" occurs
  // twice in "aaa".
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

std::string line_with(std::string_view log, std::string_view start) {
  const auto at = log.find(start);
  if (at == std::string_view::npos) return {};
  // On a last line without a line break, find gives npos and the huge length is clamped to the
  // rest of the log.
  return std::string(log.substr(at, log.find('\n', at) - at));
}

TEST(NmeaDiscoverProcess, FindsTheFeedsOfTheLanInOrderAndTellsWhyPortsWereSkipped) {
  // VTG comes first and from another talker, so the checks below can tell sorted lists and a
  // chosen sample from plain arrival order.
  const TcpFeed with_fix("10.77.0.37", 39150, vtg + "\r\n" + gga + "\r\n" + rmc + "\r\n");
  const TcpFeed without_fix("10.77.0.2", 8375, gsv + "\r\n");
  // Held before the hub starts, so the discovery is certain to find the port taken.
  const auto other_program = hold_udp_port(60001);

  // The hub follows a UDP source on 10110, whose port its poll holds without sharing.
  TempDir state;
  auto config = keyed_config();
  config.gps.kind = "nmea";
  config.gps.host = "127.0.0.1";
  config.gps.port = 10110;
  config.gps.protocol = "udp";
  config.gps.devId = "ovi_gps_t";
  config.gps.enabled = true;
  ASSERT_TRUE(hub::save_hub_config(state.path(), config));
  ChildProcess hub(testing_support::hub_binary(), testing_support::hub_options(state.path()));
  ASSERT_TRUE(testing_support::hub_ready(hub));
  // The position poll binds its port some time after the hub is ready. A discovery asked for
  // earlier could get 10110 itself, and the port would then not be reported as skipped.
  const auto until = Clock::now() + 10s;
  while (!udp_port_bound(10110) && Clock::now() < until) std::this_thread::sleep_for(10ms);
  // Checked again because the loop also ends when the 10 s run out.
  ASSERT_TRUE(udp_port_bound(10110));

  // Nothing is sent to 10110 or 60001, the two ports expected among the skipped ones.
  const UdpSenders plotters({{2000, rmc + "\r\n"}, {1456, gsv + "\r\n"}});
  const auto asked = Clock::now();
  const auto reply = discover(control_key);
  const auto took = Clock::now() - asked;
  ASSERT_EQ(reply.status, 200) << reply.body << hub.stderr_text();
  EXPECT_GE(took, 8s);   // the UDP ports are listened on for 8 s
  // The limit leaves 3.5 s beyond the 11.5 s for the request itself and a slow machine.
  EXPECT_LT(took, 15s);  // and the TCP passes end 11.5 s after the start at the latest

  const auto body = ordered_json::parse(reply.body);
  struct Expected {
    std::string protocol, host;
    int port;
    bool fix;
  } expected[] = {
      {"udp", "127.0.0.1", 2000, true},
      {"tcp", "10.77.0.37", 39150, true},
      {"udp", "127.0.0.1", 1456, false},
      {"tcp", "10.77.0.2", 8375, false},
  };
  ASSERT_EQ(body["sources"].size(), std::size(expected)) << reply.body;
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& source = body["sources"][i];
    EXPECT_EQ(source["protocol"], expected[i].protocol) << i;
    EXPECT_EQ(source["host"], expected[i].host) << i;
    EXPECT_EQ(source["port"], expected[i].port) << i;
    EXPECT_EQ(source["fix"].is_object(), expected[i].fix) << i;
  }
  const auto& tcp = body["sources"][1];
  // ordered_json keeps the members in the order of the reply, so this comparison pins their order
  // as well as their names.
  std::vector<std::string> members;
  for (const auto& [name, value] : tcp.items()) members.push_back(name);
  EXPECT_EQ(members, (std::vector<std::string>{"protocol", "host", "port", "talkers", "sentences", "fix", "sample"}));
  // Talkers and sentences are expected in alphabetical order, although II and VTG arrived first.
  EXPECT_EQ(tcp["talkers"], ordered_json({"GP", "II"}));
  EXPECT_EQ(tcp["sentences"], ordered_json({"GGA", "RMC", "VTG"}));
  // The sample is the GGA line, not the first line received, which was the VTG.
  EXPECT_EQ(tcp["sample"], gga);
  // The position is that of the RMC, one second newer than the GGA: 4807.100 is 48 + 7.1/60 =
  // 48.118333 and 01131.200 is 11 + 31.2/60 = 11.52. The GGA's 4807.038 would give 48.1173 and
  // miss the tolerance.
  EXPECT_NEAR(tcp["fix"]["lat"].get<double>(), 48.118333, 1e-6);
  EXPECT_NEAR(tcp["fix"]["lon"].get<double>(), 11.52, 1e-6);
  EXPECT_EQ(body["sources"][2]["fix"], nullptr);
  EXPECT_EQ(body["sources"][2]["sample"], gsv);

  // The skipped ports keep the order of the listening log line, where 10110 stands before 60001.
  ASSERT_EQ(body["skipped"].size(), 2u) << reply.body;
  EXPECT_EQ(body["skipped"][0]["protocol"], "udp");
  EXPECT_EQ(body["skipped"][0]["port"], 10110);
  EXPECT_EQ(body["skipped"][0]["error"],
            "the hub's own position source is listening on this port — a feed sent here is already the hub's GPS "
            "source");
  EXPECT_EQ(body["skipped"][1]["port"], 60001);
  // rfind with position 0 matches only at the very start, so this is a prefix test; the detail
  // after the bracket is left open.
  EXPECT_EQ(body["skipped"][1]["error"].get<std::string>().rfind(
                "another program on this computer holds this port (a chart plotter?) — its TCP feed can still be "
                "found (",
                0),
            0u)
      << body["skipped"][1]["error"];
  // One connection each shows that neither feed was probed a second time.
  EXPECT_EQ(with_fix.connections(), 1);
  EXPECT_EQ(without_fix.connections(), 1);

  // The last line is written just before the reply leaves; the pipe may still hold it.
  ASSERT_TRUE(hub.wait_for_stderr("nmea discovery: found", 60s)) << hub.stderr_text();
  const auto log = hub.stderr_text();
  EXPECT_NE(log.find("nmea discovery: listening on UDP [10110, 2000, 60001, 1456, 2002] for 8 s and probing 1012 "
                     "TCP targets"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("nmea discovery: 0 live neighbour(s), 0 slow TCP target(s) retried"), std::string::npos) << log;
  const auto found = line_with(log, "nmea discovery: found 4 source(s), 2 UDP port(s) skipped, in ");
  ASSERT_FALSE(found.empty()) << log;
  // The number starts four characters after the last " in ", and stol stops at the first character
  // that is not a digit.
  const auto ms = std::stol(found.substr(found.rfind(" in ") + 4));
  EXPECT_GE(ms, 8000);
  // This is the hub's own measure without the request around it, so the limit is tighter than the
  // 15 s above: 0.5 s over the 11.5 s.
  EXPECT_LT(ms, 12000);
}

TEST(NmeaDiscoverProcess, ConcurrentRequestsShareOneDiscoveryAndAMonitorIsRefused) {
  const TcpFeed feed("10.77.0.37", 10110, rmc + "\r\n");
  TempDir state;
  ASSERT_TRUE(hub::save_hub_config(state.path(), keyed_config()));
  ChildProcess hub(testing_support::hub_binary(), testing_support::hub_options(state.path()));
  ASSERT_TRUE(testing_support::hub_ready(hub));

  // The refusal has to come before any probing, so the log must not show a discovery yet.
  const auto refused = discover(monitor_key);
  EXPECT_EQ(refused.status, 403) << hub.stderr_text();
  EXPECT_EQ(refused.body, R"({"error":"finding a GPS source needs control access or above"})");
  EXPECT_EQ(count_of(hub.stderr_text(), "nmea discovery: listening"), 0);

  // Each request blocks its thread until the discovery is over, so both run beside the test
  // thread.
  auto first = std::async(std::launch::async, [] { return discover(control_key); });
  // The second request is sent only once the first discovery is known to run; with 8 s of
  // listening ahead, it arrives while that one is still going.
  ASSERT_TRUE(hub.wait_for_stderr("nmea discovery: listening", 60s)) << hub.stderr_text();
  auto second = std::async(std::launch::async, [] { return discover(control_key); });
  const auto a = first.get(), b = second.get();
  ASSERT_EQ(a.status, 200) << a.body << hub.stderr_text();
  ASSERT_EQ(b.status, 200) << b.body;
  EXPECT_EQ(a.body, b.body);
  const auto body = ordered_json::parse(a.body);
  ASSERT_EQ(body["sources"].size(), 1u) << a.body;
  EXPECT_EQ(body["sources"][0]["host"], "10.77.0.37");
  // Two requests but a single connection: the feed saw one discovery.
  EXPECT_EQ(feed.connections(), 1) << hub.stderr_text();
  // The counts below need the closing line, which may reach the pipe after the replies.
  ASSERT_TRUE(hub.wait_for_stderr("nmea discovery: found", 60s)) << hub.stderr_text();
  EXPECT_EQ(count_of(hub.stderr_text(), "nmea discovery: listening"), 1) << hub.stderr_text();
  EXPECT_EQ(count_of(hub.stderr_text(), "nmea discovery: found"), 1);
}

// Answers one request from inside the network namespace of process `pid`.
Reply discover_inside(pid_t pid, std::string_view key) {
  // setns moves only the calling thread, so the call gets a thread of its own and the test thread
  // stays in its namespace. Waiting for the result here also keeps the characters behind `key`
  // alive.
  return std::async(std::launch::async,
                    [pid, key] {
                      const int ns = ::open(fmt::format("/proc/{}/ns/net", pid).c_str(), O_RDONLY | O_CLOEXEC);
                      // An empty reply stands for a namespace that could not be entered; the
                      // caller's checks on status and body then fail.
                      if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) return Reply{};
                      ::close(ns);
                      return discover(key);
                    })
      .get();
}

TEST(NmeaDiscoverProcess, AHubWithOnlyLoopbackFindsNothing) {
  TempDir state;
  ASSERT_TRUE(hub::save_hub_config(state.path(), keyed_config()));
  auto options = testing_support::hub_options(state.path());
  // A new network namespace starts with loopback down, so the shell raises it first. The argument
  // after the script becomes "$0", here the hub's binary. Both unshare and the shell replace
  // themselves by exec, so hub.pid() is the hub's own process and leads to its namespace.
  options.args = {"-n", "--", "/bin/sh", "-c", "ip link set lo up && exec \"$0\"", testing_support::hub_binary()};
  ChildProcess hub("/usr/bin/unshare", options);
  ASSERT_TRUE(testing_support::hub_ready(hub));

  // Loopback belongs to each namespace separately, so the hub can be reached only from inside its
  // own.
  const auto reply = discover_inside(hub.pid(), control_key);
  EXPECT_EQ(reply.status, 200);
  // Both lists are present though empty; no port is skipped, as no other program holds one in the
  // fresh namespace.
  EXPECT_EQ(reply.body, R"({"sources":[],"skipped":[]})");
  ASSERT_TRUE(hub.wait_for_stderr("nmea discovery: found", 60s)) << hub.stderr_text();
  const auto log = hub.stderr_text();
  EXPECT_NE(log.find("and probing 0 TCP targets"), std::string::npos) << log;
  EXPECT_NE(log.find("nmea discovery: found 0 source(s), 0 UDP port(s) skipped"), std::string::npos) << log;
}

}  // namespace
}  // namespace nmea_discover_process_test
