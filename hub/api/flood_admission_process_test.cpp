// A flood sensor on the LAN reaches the real hub whatever other peers do with its connections and
// its handlers: each case holds the hub's connection slots or its handlers one way, at the hub's
// own limits, and a sensor at another address then sends five flood reports, each of which must
// be answered and logged as the flood it is. The sensor is on Wi-Fi: it sends each request head
// some milliseconds after its connection opens. Every peer is an address on the loopback interface
// of the test's own network namespace, with a LAN's MTU; the hub listens on the namespace's LAN
// address, and programs on the hub's own computer dial its loopback address.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hub/api/http_server.hpp"
#include "testing/fake_linktap_gateway.hpp"
#include "testing/hub_process.hpp"
#include "testing/netns_addresses.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_waits.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;

constexpr const char* hub_address = "10.77.0.1";  // the namespace's LAN address (scripts/netns-run)
constexpr const char* sensor_address = "10.77.0.9";
constexpr const char* member_key = "k-member";
constexpr const char* control_key = "k-control";  // a member with control access, below co-owner
// How long after its connection opens the sensor sends its head.
constexpr auto sensor_head_after = 20ms;

// A blocking TCP connection from `from` to the hub (at its loopback address from one of this
// machine's); -1 when it cannot be made. A `receive_buffer` above 0 is the connection's receive
// buffer, set before it opens.
int connect_from(const std::string& from, int receive_buffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receive_buffer > 0) (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
  sockaddr_in hub{};
  hub.sin_family = AF_INET;
  hub.sin_port = htons(testing_support::hub_port);
  ::inet_pton(AF_INET, from.starts_with("127.") ? "127.0.0.1" : hub_address, &hub.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&hub), sizeof hub) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What the hub sent on `fd` until it closed the connection; a guard of a minute per read, far
// beyond any answer, keeps a hub that never answers from holding the test.
std::string read_to_close(int fd) {
  std::string got;
  char buffer[4096];
  for (;;) {
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, 60'000) != 1) break;
    const auto n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// The sockets the process holds open (its listener and the connections it has accepted).
std::size_t sockets_of(pid_t pid) {
  std::size_t n = 0;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator(fmt::format("/proc/{}/fd", pid), ec)) {
    std::error_code link_ec;
    if (std::filesystem::read_symlink(fd.path(), link_ec).string().starts_with("socket:")) ++n;
  }
  return n;
}

// An IPv4 address as the kernel's connection table prints it: the number its four bytes make in
// the machine's own order.
std::string table_address(const std::string& address) {
  in_addr in{};
  ::inet_pton(AF_INET, address.c_str(), &in);
  return fmt::format("{:08X}", in.s_addr);
}

// The connections from `peers` that the hub (process `pid`) has accepted and holds open; with
// `stalled`, only those whose answers wait on their reader (bytes written that the peer has not
// taken).
std::size_t held_from(pid_t pid, const std::vector<std::string>& peers, bool stalled = false) {
  std::set<std::string> inodes;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator(fmt::format("/proc/{}/fd", pid), ec)) {
    std::error_code link_ec;
    const std::string link = std::filesystem::read_symlink(fd.path(), link_ec).string();
    if (link.starts_with("socket:[")) inodes.insert(link.substr(8, link.size() - 9));
  }
  std::set<std::string> remote;
  for (const auto& peer : peers) remote.insert(table_address(peer));
  const std::string local = fmt::format("{}:{:04X}", table_address(hub_address), testing_support::hub_port);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  std::size_t n = 0;
  while (std::getline(table, line)) {
    std::istringstream row(line);
    std::string slot, from, to, state, queues, timer, retransmits, uid, timeouts, inode;
    row >> slot >> from >> to >> state >> queues >> timer >> retransmits >> uid >> timeouts >> inode;
    if (from != local || !remote.contains(to.substr(0, to.find(':'))) || !inodes.contains(inode)) continue;
    // A connection closed to make room is the hub's until its session ends, whatever its state.
    if (!stalled || (state == "01" && std::stoul(queues.substr(0, queues.find(':')), nullptr, 16) > 0)) ++n;
  }
  return n;
}

// How the peers of a case hold their connections.
enum class Hold {
  idle,        // send nothing
  trickle,     // send one byte of an endless request head every two seconds
  long_poll,   // ask for the live position as a member, waiting for a change, then go away at once
  served,      // ask for a ping, read the answer and keep the connection open for the next request
  unread,      // ask for the web app's script, far larger than the connection's buffers, and read none of it
  slow_keyed,  // as a member with control access, search for GPS sources (seconds), again as each answer comes
};

// The installed web app's script: what a browser on the LAN loads first, and more than a LAN
// connection's buffers hold many times over.
constexpr const char* web_script = "/assets/app.js";
constexpr std::size_t web_script_size = 1024 * 1024;

// The peers of a case: `per_address` connections from each address, held their way on a thread of
// their own; one that the hub closes is opened again at once, until the holder stops.
class Holder {
 public:
  Holder(std::vector<std::string> addresses, int per_address, Hold hold) : hold_(hold) {
    for (const auto& address : addresses) {
      for (int i = 0; i < per_address; ++i) slots_.push_back({address, -1, 0});
    }
    for (auto& slot : slots_) open(slot);
    thread_ = std::thread([this] { run(); });
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  ~Holder() { stop(); }

  // Stops holding: every connection is closed at once and none is opened again.
  void stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    (void)::write(wake_, &one, sizeof one);
    thread_.join();
    for (auto& slot : slots_) {
      if (slot.fd >= 0) ::close(slot.fd);
      slot.fd = -1;
    }
    ::close(wake_);
  }

 private:
  struct Slot {
    std::string address;
    int fd;
    std::size_t sent;  // of the trickled head
  };

  void open(Slot& slot) {
    slot.fd = connect_from(slot.address, hold_ == Hold::unread ? 1024 : 0);
    slot.sent = 0;
    if (slot.fd < 0) return;
    std::string request;
    if (hold_ == Hold::long_poll) {
      request = fmt::format("GET /api/hub/gps/live?since=0&wait=25 HTTP/1.1\r\nHost: {}\r\nx-ovik-key: {}\r\n\r\n",
                            hub_address, member_key);
    } else if (hold_ == Hold::served) {
      request = fmt::format("GET /api/hub/ping HTTP/1.1\r\nHost: {}\r\n\r\n", hub_address);
    } else if (hold_ == Hold::unread) {
      request = fmt::format("GET {} HTTP/1.1\r\nHost: {}\r\n\r\n", web_script, hub_address);
    } else if (hold_ == Hold::slow_keyed) {
      request = slow_call();
    }
    (void)::send(slot.fd, request.data(), request.size(), MSG_NOSIGNAL);
  }

  static std::string slow_call() {
    return fmt::format("POST /api/hub/gps/discover HTTP/1.1\r\nHost: {}\r\nx-ovik-key: {}\r\nContent-Length: 0\r\n\r\n",
                       hub_address, control_key);
  }

  void run() {
    constexpr std::string_view head = "GET /api/hub/ping HTTP/1.1\r\nX-Padding: ";
    constexpr auto trickle_every = 2s;
    auto next_byte = std::chrono::steady_clock::now() + trickle_every;
    std::vector<pollfd> fds;
    for (;;) {
      fds.assign(1, pollfd{wake_, POLLIN, 0});
      bool unopened = false;
      for (const auto& slot : slots_) {
        // An unread holder learns of the hub's close without reading what came before it.
        fds.push_back({slot.fd, static_cast<short>(hold_ == Hold::unread ? POLLRDHUP : POLLIN), 0});
        unopened = unopened || slot.fd < 0;
      }
      int timeout = -1;
      if (hold_ == Hold::trickle) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_byte - std::chrono::steady_clock::now());
        timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
      }
      if (unopened) timeout = timeout < 0 ? 100 : std::min(timeout, 100);  // try those again soon
      (void)::poll(fds.data(), fds.size(), timeout);
      if (fds[0].revents != 0) return;
      const bool trickle = hold_ == Hold::trickle && std::chrono::steady_clock::now() >= next_byte;
      if (trickle) next_byte += trickle_every;
      for (std::size_t i = 0; i < slots_.size(); ++i) {
        auto& slot = slots_[i];
        if (slot.fd < 0) {
          open(slot);
          continue;
        }
        if (hold_ == Hold::unread && fds[i + 1].revents != 0) {
          ::close(slot.fd);
          open(slot);
          continue;
        }
        if (fds[i + 1].revents != 0) {
          char buffer[4096];
          const auto n = ::recv(slot.fd, buffer, sizeof buffer, MSG_DONTWAIT);
          if (n > 0 && hold_ == Hold::slow_keyed) {
            // Asked again as each answer comes.
            const std::string_view got(buffer, static_cast<std::size_t>(n));
            for (auto at = got.find("HTTP/1.1 "); at != std::string_view::npos; at = got.find("HTTP/1.1 ", at + 1)) {
              const auto again = slow_call();
              (void)::send(slot.fd, again.data(), again.size(), MSG_NOSIGNAL);
            }
          }
          if (n > 0 || (n < 0 && errno == EAGAIN)) continue;  // an answer: the connection stays
          ::close(slot.fd);
          open(slot);
          continue;
        }
        if (trickle) {
          const char byte = slot.sent < head.size() ? head[slot.sent] : 'a';
          if (::send(slot.fd, &byte, 1, MSG_NOSIGNAL) == 1) ++slot.sent;
        }
      }
    }
  }

  Hold hold_;
  std::vector<Slot> slots_;
  int wake_ = ::eventfd(0, EFD_CLOEXEC);
  std::thread thread_;
};

struct Case {
  const char* name;
  std::vector<std::string> addresses;
  int per_address;
  Hold hold;
  std::size_t held;  // connections the hub keeps of theirs: the shares of the admission rule
  bool then_leave;   // the peers go away all at once before the reports
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

std::vector<std::string> addresses(const char* prefix, int count, int first = 1) {
  std::vector<std::string> out;
  for (int i = first; i < first + count; ++i) out.push_back(fmt::format("{}{}", prefix, i));
  return out;
}

// Eight addresses of each of the /24s 10.77.1 to 10.77.4.
std::vector<std::string> four_blocks_of_eight() {
  std::vector<std::string> out;
  for (int block = 1; block <= 4; ++block) {
    for (const auto& a : addresses(fmt::format("10.77.{}.", block).c_str(), 8)) out.push_back(a);
  }
  return out;
}

// Every address of the sensor's own /24 but the hub's two and the sensor's.
std::vector<std::string> the_sensors_slash24() {
  std::vector<std::string> out;
  for (int i = 3; i <= 254; ++i) {
    if (fmt::format("10.77.0.{}", i) != sensor_address) out.push_back(fmt::format("10.77.0.{}", i));
  }
  return out;
}

const Case cases[] = {
    {"OnePeerHolding256Idle", {"10.77.0.5"}, 256, Hold::idle, 64, false},
    {"OnePeerTrickling256Heads", {"10.77.0.5"}, 256, Hold::trickle, 64, false},
    {"SixteenPeersHolding16IdleEach", addresses("10.77.1.", 16), 16, Hold::idle, 256, false},
    {"APeerOutsideTheLanHolding256", {"203.0.113.7"}, 256, Hold::idle, 16, false},
    {"TwoHundredFiftySixLongPollsAbandoned", addresses("10.77.1.", 16), 16, Hold::long_poll, 256, true},
    {"SixteenPeersKeeping16ServedConnectionsEach", addresses("10.77.1.", 16), 16, Hold::served, 256, false},
    // Each address of the sensor's /24 keeps one served connection, and the sensor's own /24 is
    // full of them: the sensor's new connection is no peer's to take while its head is on its way.
    {"EveryAddressOfTheSlash24KeepingOneServedConnection", the_sensors_slash24(), 1, Hold::served, 251, false},
    {"EveryAddressOfTheSlash24KeepingThreeServedConnections", the_sensors_slash24(), 3, Hold::served, 512, false},
    // Slow keyed calls kept in flight by a member with control access hold their own share of the
    // handlers; the rest wait for theirs on connections that may give way.
    {"FourAddressesKeeping64SlowKeyedCallsEach", addresses("10.77.1.", 4), 64, Hold::slow_keyed, 256, false},
    {"ThisMachineKeeping256SlowKeyedCalls", addresses("127.0.0.", 8, 2), 32, Hold::slow_keyed, 256, false},
    // As many as the hub serves at once, from eight addresses of each of four /24s.
    {"FourBlocksKeepingAsManySlowKeyedCallsAsTheHubServes", four_blocks_of_eight(), 64, Hold::slow_keyed, 2048, false},
    // The answers left unread hold what the buffer budget has room for; each further one closes the
    // one stalled longest of the peer holding most.
    {"SixteenPeersReadingNoAnswerOn16Each", addresses("10.77.1.", 16), 16, Hold::unread,
     hub::http_buffer_budget / web_script_size, false},
};

class FloodThroughHeldConnections : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testing_support::set_loopback_mtu(1500));
    for (const auto& address : std::vector<std::string>{sensor_address, "10.77.0.5", "203.0.113.7"}) {
      ASSERT_TRUE(testing_support::add_loopback_address(address)) << address;
    }
    for (const auto& address : addresses("10.77.1.", 16)) {
      ASSERT_TRUE(testing_support::add_loopback_address(address)) << address;
    }
    for (const auto& address : the_sensors_slash24()) {
      ASSERT_TRUE(testing_support::add_loopback_address(address)) << address;
    }
    for (const auto& address : four_blocks_of_eight()) {
      ASSERT_TRUE(testing_support::add_loopback_address(address)) << address;
    }
    // The peers' ends of the hub's every connection.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 8192));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
  }

  static void TearDownTestSuite() { testing_support::set_loopback_mtu(65536); }

  void SetUp() override {
    const nlohmann::json config = {{"vid", "v1"},
                                   {"shelly_secret", "s3cret"},
                                   {"member_keys",
                                    {{{"key", member_key}, {"uid", "u1"}, {"role", "monitor"}},
                                     {{"key", control_key}, {"uid", "u2"}, {"role", "control"}}}},
                                   {"linktap", {{"host", gateway_.host()}, {"gwId", "G1"}, {"devIds", {"A1"}}}}};
    testing_support::write_file(testing_support::hub_json_path(state_.path()), config.dump());
    // The web app as the hub installs it.
    const auto web = state_.path() / "web";
    testing_support::write_file(web / "current", "1.0.0");
    testing_support::write_file(web / "1.0.0" / "index.html", "<!doctype html><title>app</title>");
    testing_support::write_file(web / "1.0.0" / "assets" / "app.js", std::string(web_script_size, ';'));
    hub_.emplace(testing_support::hub_binary(), testing_support::hub_options(state_.path()));
    ASSERT_TRUE(testing_support::hub_ready(*hub_));
  }

  void TearDown() override {
    hub_->signal(SIGINT);
    EXPECT_EQ(hub_->wait_exit(60s), 0) << hub_->stderr_text();
  }

  testing_support::FakeLinkTapGateway gateway_;
  testing_support::TempDir state_;
  std::optional<ChildProcess> hub_;
};

TEST_P(FloodThroughHeldConnections, EveryFloodReportIsAnsweredAndClosesTheValves) {
  const Case& c = GetParam();
  const std::size_t before = sockets_of(hub_->pid());
  Holder holder(c.addresses, c.per_address, c.hold);
  // The peers hold what the hub lets them: their whole share.
  ASSERT_TRUE(testing_support::eventually([&] { return sockets_of(hub_->pid()) >= before + c.held; }, 120s))
      << sockets_of(hub_->pid()) - before << " held\n"
      << hub_->stderr_text();
  if (c.hold == Hold::unread) {
    // And the answer to every one of them waits on its reader.
    ASSERT_TRUE(testing_support::eventually([&] { return held_from(hub_->pid(), c.addresses, true) >= c.held; }, 120s))
        << held_from(hub_->pid(), c.addresses, true) << " stalled\n"
        << hub_->stderr_text();
  }
  if (c.then_leave) holder.stop();

  for (int i = 1; i <= 5; ++i) {
    const std::string device = fmt::format("flood-{}-{}", c.name, i);
    const int fd = connect_from(sensor_address);
    ASSERT_GE(fd, 0) << device;
    std::this_thread::sleep_for(sensor_head_after);  // the sensor's own pace, not a wait for the hub
    const std::string report = fmt::format(
        "GET /api/hub/shelly?event=water_leak&device={}&k=s3cret HTTP/1.1\r\nHost: {}\r\nConnection: close\r\n\r\n",
        device, hub_address);
    ASSERT_EQ(::send(fd, report.data(), report.size(), MSG_NOSIGNAL), static_cast<ssize_t>(report.size()));
    const std::string answer = read_to_close(fd);
    ::close(fd);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << device << ": " << answer;
    EXPECT_TRUE(answer.ends_with("\r\n\r\n{\"ok\":true}")) << device << ": " << answer;
    EXPECT_TRUE(hub_->wait_for_stderr(
        fmt::format("shelly: FLOOD - 'water_leak' from {} - closing every valve NOW", device), 60s))
        << device;
  }
  // And the close reached the valve.
  const auto closed = [&] {
    const auto bodies = gateway_.bodies();
    return std::ranges::any_of(bodies, [](const std::string& body) {
      const auto command = nlohmann::json::parse(body, nullptr, false);
      return command.is_object() && command.value("cmd", 0) == 7 && command.value("dev_id", "") == "A1";
    });
  };
  EXPECT_TRUE(testing_support::eventually(closed, 60s)) << hub_->stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Attacks, FloodThroughHeldConnections, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
