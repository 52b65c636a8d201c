// A flood sensor on the LAN reaches the app's webhook receiver whatever other peers do with its
// connections: each case holds the receiver's connection slots one way, at its own limits, and a
// sensor at another address then posts five flood alarms, each of which must be answered and
// reach the page as "flood-alarm". The sensor is on Wi-Fi: it sends each head some milliseconds
// after its connection opens. Every peer is an address on the loopback interface of the test's
// own network namespace; the receiver is dialled at the namespace's LAN address.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "app/native/webhook_listener.hpp"
#include "testing/io_thread.hpp"
#include "testing/netns_addresses.hpp"
#include "testing/recording_app_handle.hpp"
#include "testing/test_waits.hpp"

namespace app::native {
namespace {

using namespace std::chrono_literals;

constexpr const char* receiver_address = "10.77.0.1";  // the namespace's LAN address (scripts/netns-run)
constexpr const char* sensor_address = "10.77.0.9";
// How long after its connection opens the sensor sends its head.
constexpr auto sensor_head_after = 20ms;

// A blocking TCP connection from `from` to the receiver, with small buffers of its own when
// `small_buffers`; -1 when it cannot be made.
int connect_from(const std::string& from, bool small_buffers = false) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (small_buffers) {
    const int size = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  }
  sockaddr_in source{};
  source.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(webhook_port);
  ::inet_pton(AF_INET, receiver_address, &to.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Closes with a reset, as a peer that churns connections would: no lingering state is left.
void reset(int fd) {
  const linger abort{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(fd);
}

// What the receiver sent on `fd` until it closed the connection; a guard of a minute per read, far
// beyond any answer, keeps a receiver that never answers from holding the test.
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

// The connections the receiver holds open: established TCP sockets whose own port is the
// receiver's (the peers' ends have other ports).
std::size_t receiver_connections() {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  std::size_t n = 0;
  const std::string own_port = fmt::format(":{:04X}", webhook_port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local.ends_with(own_port) && state == "01") ++n;
  }
  return n;
}

// How the peers of a case hold their connections.
enum class Hold {
  idle,        // send nothing
  trickle,     // send one byte of an endless request head every two seconds
  keep_alive,  // send a whole sensor report at once and every three seconds, and read each answer
  churn,       // open and reset again and again, ten times a second
  unread,      // send request after request and never read an answer
};

// The peers of a case: `per_address` connections from each address, held their way on a thread of
// their own; one that the receiver closes is opened again at once, until the holder stops.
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
  ~Holder() {
    const std::uint64_t one = 1;
    (void)::write(wake_, &one, sizeof one);
    thread_.join();
    for (auto& slot : slots_) {
      if (slot.fd >= 0) reset(slot.fd);
    }
    ::close(wake_);
  }

  std::size_t opened() const { return opened_.load(); }
  // Times the peers have trickled, sent their reports or churned since they began.
  std::size_t rounds() const { return rounds_.load(); }
  // Connections whose requests no longer go out: the receiver has stopped reading them.
  std::size_t stalled() const { return stalled_.load(); }

 private:
  struct Slot {
    std::string address;
    int fd;
    std::size_t sent;  // of the trickled head
  };

  static constexpr std::string_view report =
      "GET /api/shelly?event=temperature.change&device=t HTTP/1.1\r\nHost: 10.77.0.1:3030\r\n\r\n";
  static constexpr std::string_view unknown_path = "GET /x HTTP/1.1\r\nHost: 10.77.0.1:3030\r\n\r\n";

  void open(Slot& slot) {
    slot.fd = connect_from(slot.address, hold_ == Hold::unread);
    slot.sent = 0;
    if (slot.fd < 0) return;
    ++opened_;
    if (hold_ == Hold::keep_alive) (void)::send(slot.fd, report.data(), report.size(), MSG_NOSIGNAL);
    if (hold_ == Hold::unread) {
      ::fcntl(slot.fd, F_SETFL, ::fcntl(slot.fd, F_GETFL) | O_NONBLOCK);
      top_up(slot);
    }
  }

  // Sends requests until the socket takes no more; whether it is full.
  static bool top_up(Slot& slot) {
    for (int i = 0; i < 100'000; ++i) {
      if (::send(slot.fd, unknown_path.data(), unknown_path.size(), MSG_NOSIGNAL) < 0) {
        return errno == EAGAIN || errno == EWOULDBLOCK;
      }
    }
    return false;
  }

  void run() {
    constexpr std::string_view head = "GET /api/shelly HTTP/1.1\r\nX-Padding: ";
    const auto every = hold_ == Hold::trickle ? 2000ms : hold_ == Hold::keep_alive ? 3000ms : 100ms;
    auto next = std::chrono::steady_clock::now() + every;
    std::vector<pollfd> fds;
    for (;;) {
      fds.assign(1, pollfd{wake_, POLLIN, 0});
      bool unopened = false;
      for (const auto& slot : slots_) {
        fds.push_back({slot.fd, static_cast<short>(hold_ == Hold::unread ? POLLRDHUP : POLLIN), 0});
        unopened = unopened || slot.fd < 0;
      }
      int timeout = -1;
      if (hold_ != Hold::idle) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
        timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
      }
      if (unopened) timeout = timeout < 0 ? 100 : std::min(timeout, 100);  // try those again soon
      (void)::poll(fds.data(), fds.size(), timeout);
      if (fds[0].revents != 0) return;
      const bool due = hold_ != Hold::idle && std::chrono::steady_clock::now() >= next;
      if (due) next += every;
      std::size_t full = 0;
      for (std::size_t i = 0; i < slots_.size(); ++i) {
        auto& slot = slots_[i];
        if (slot.fd < 0) {
          open(slot);
          continue;
        }
        if (fds[i + 1].revents != 0) {
          if (hold_ != Hold::unread) {
            char buffer[4096];
            const auto n = ::recv(slot.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0 || (n < 0 && errno == EAGAIN)) continue;  // an answer: the connection stays
          }
          reset(slot.fd);
          open(slot);
          continue;
        }
        if (!due) continue;
        switch (hold_) {
          case Hold::trickle: {
            const char byte = slot.sent < head.size() ? head[slot.sent] : 'a';
            if (::send(slot.fd, &byte, 1, MSG_NOSIGNAL) == 1) ++slot.sent;
            break;
          }
          case Hold::keep_alive:
            (void)::send(slot.fd, report.data(), report.size(), MSG_NOSIGNAL);
            break;
          case Hold::churn:
            reset(slot.fd);
            open(slot);
            break;
          case Hold::unread:
            if (top_up(slot)) ++full;
            break;
          case Hold::idle:
            break;
        }
      }
      if (due && hold_ == Hold::unread) stalled_ = full;
      if (due) ++rounds_;
    }
  }

  Hold hold_;
  std::vector<Slot> slots_;
  std::atomic<std::size_t> opened_{0};
  std::atomic<std::size_t> rounds_{0};
  std::atomic<std::size_t> stalled_{0};
  int wake_ = ::eventfd(0, EFD_CLOEXEC);
  std::thread thread_;
};

struct Case {
  const char* name;
  std::vector<std::string> addresses;
  int per_address;
  Hold hold;
  std::size_t held;  // connections the receiver keeps of theirs: the shares of the admission rule
};

std::size_t flood_alarms(const std::vector<testing_support::RecordingAppHandle::Event>& events) {
  return static_cast<std::size_t>(
      std::count_if(events.begin(), events.end(), [](const auto& e) { return e.name == "flood-alarm"; }));
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

std::vector<std::string> addresses(const char* prefix, int first, int count) {
  std::vector<std::string> out;
  for (int i = first; i < first + count; ++i) out.push_back(fmt::format("{}{}", prefix, i));
  return out;
}

// Every address of the sensor's own /24 but the receiver's two and the sensor's.
std::vector<std::string> the_sensors_slash24() {
  std::vector<std::string> out;
  for (int i = 3; i <= 254; ++i) {
    if (fmt::format("10.77.0.{}", i) != sensor_address) out.push_back(fmt::format("10.77.0.{}", i));
  }
  return out;
}

const Case cases[] = {
    {"EightPeersHolding16IdleEach", addresses("10.77.1.", 1, 8), 16, Hold::idle, 128},
    {"OnePeerHolding200Idle", {"10.77.1.1"}, 200, Hold::idle, 16},
    {"EightPeersTrickling16HeadsEach", addresses("10.77.1.", 1, 8), 16, Hold::trickle, 128},
    {"EightPeersKeepingAlive16EachEvery3s", addresses("10.77.1.", 1, 8), 16, Hold::keep_alive, 128},
    {"EightPeersChurning16Each", addresses("10.77.1.", 1, 8), 16, Hold::churn, 0},
    {"EightPeersLeaving16AnswersEachUnread", addresses("10.77.1.", 1, 8), 16, Hold::unread, 128},
    {"LoopbackAliases2To9Holding16IdleEach", addresses("127.0.0.", 2, 8), 16, Hold::idle, 32},
    {"LoopbackAliases2To9KeepingAlive16EachEvery3s", addresses("127.0.0.", 2, 8), 16, Hold::keep_alive, 32},
    // One keep-alive from each of 128 addresses, and from each address of the sensor's own /24;
    // then two from each, twice what a /24 may hold, so that those closed open again at once
    // and take the place of others of the block, never the sensor's new connection.
    {"OneTwentyEightPeersKeepingAliveOneEachEvery3s", addresses("10.77.0.", 10, 128), 1, Hold::keep_alive, 128},
    {"EveryAddressOfTheSlash24KeepingAliveOneEachEvery3s", the_sensors_slash24(), 1, Hold::keep_alive, 251},
    {"EveryAddressOfTheSlash24KeepingAliveTwoEachEvery3s", the_sensors_slash24(), 2, Hold::keep_alive, 256},
};

class FloodThroughHeldConnections : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testing_support::add_loopback_address(sensor_address));
    for (const auto& address : addresses("10.77.1.", 1, 8)) {
      ASSERT_TRUE(testing_support::add_loopback_address(address)) << address;
    }
    for (const auto& address : the_sensors_slash24()) {
      ASSERT_TRUE(testing_support::add_loopback_address(address)) << address;
    }
  }

  void SetUp() override {
    boost::asio::co_spawn(io_.io, webhook_listener(page_), boost::asio::detached);
    // Ready once it answers; the probe's connection is closed by its request.
    ASSERT_TRUE(testing_support::eventually(
        [] {
          const int fd = connect_from(sensor_address);
          if (fd < 0) return false;
          constexpr std::string_view probe = "GET /x HTTP/1.1\r\nHost: 10.77.0.1:3030\r\nConnection: close\r\n\r\n";
          (void)::send(fd, probe.data(), probe.size(), MSG_NOSIGNAL);
          const bool answered = read_to_close(fd).starts_with("HTTP/1.1 404 ");
          ::close(fd);
          return answered;
        },
        10s));
  }

  std::shared_ptr<testing_support::RecordingAppHandle> page_ = std::make_shared<testing_support::RecordingAppHandle>();
  testing_support::IoThread io_;
};

TEST_P(FloodThroughHeldConnections, EveryFloodPostIsAnsweredAndRaisesTheAlarm) {
  const Case& c = GetParam();
  const std::size_t slots = c.addresses.size() * static_cast<std::size_t>(c.per_address);
  Holder holder(c.addresses, c.per_address, c.hold);
  // The peers hold what the receiver lets them: their whole share, having trickled or sent their
  // reports again at least once (or, churning, having turned their connections over a few times).
  ASSERT_TRUE(testing_support::eventually(
      [&] {
        if (c.hold == Hold::churn) return holder.opened() >= 4 * slots;
        if ((c.hold == Hold::trickle || c.hold == Hold::keep_alive) && holder.rounds() < 1) return false;
        if (c.hold == Hold::unread && holder.stalled() < c.held) return false;
        return receiver_connections() >= c.held;
      },
      120s))
      << receiver_connections() << " held, " << holder.stalled() << " stalled";

  for (std::size_t i = 1; i <= 5; ++i) {
    const int fd = connect_from(sensor_address);
    ASSERT_GE(fd, 0) << i;
    std::this_thread::sleep_for(sensor_head_after);  // the sensor's own pace, not a wait for the receiver
    const std::string body = fmt::format(R"({{"sensor":{}}})", i);
    const std::string post = fmt::format(
        "POST /api/webhook/flood HTTP/1.1\r\nHost: 10.77.0.1:3030\r\nConnection: close\r\n"
        "Content-Type: application/json\r\nContent-Length: {}\r\n\r\n{}",
        body.size(), body);
    ASSERT_EQ(::send(fd, post.data(), post.size(), MSG_NOSIGNAL), static_cast<ssize_t>(post.size()));
    const std::string answer = read_to_close(fd);
    ::close(fd);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << i << ": " << answer;
    EXPECT_TRUE(answer.ends_with("\r\n\r\nOK")) << i << ": " << answer;
    EXPECT_TRUE(page_->wait_until([&](const auto& events) { return flood_alarms(events) >= i; }, 60s)) << i;
  }
  EXPECT_EQ(flood_alarms(page_->events()), 5u);
}

INSTANTIATE_TEST_SUITE_P(Attacks, FloodThroughHeldConnections, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app::native
