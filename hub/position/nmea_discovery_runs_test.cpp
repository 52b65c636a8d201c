#include "hub/position/nmea_discovery_runs.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "hub/core/async_sync.hpp"
#include "hub/core/runtime.hpp"
#include "hub/core/task_gather.hpp"
#include "hub/position/nmea_tcp_probe.hpp"
#include "testing/nmea_test_lines.hpp"

namespace hub {
namespace {

namespace asio = boost::asio;

// A discovery that finds one source named after its run, once the test lets it finish.
struct FakeDiscoveries {
  std::atomic<int> runs{0};
  Notify finish;

  NmeaDiscoveryRuns::Discovery discovery() {
    return [this]() -> asio::awaitable<NmeaDiscoveryResult> {
      const int run = ++runs;
      co_await finish.wait();
      NmeaDiscoveryResult result;
      result.sources.push_back({"tcp", "10.77.0." + std::to_string(run), 10110, {"GP"}, {"RMC"}, std::nullopt, "x"});
      result.skipped.push_back({"udp", 2000, "held"});
      co_return result;
    };
  }
};

TEST(NmeaDiscoveryRuns, CallersDuringARunShareItsResultAndALaterCallerStartsAnother) {
  asio::io_context io;
  NmeaDiscoveryRuns runs;
  FakeDiscoveries fake;
  auto first = asio::co_spawn(io, runs.join(fake.discovery()), asio::use_future);
  auto second = asio::co_spawn(io, runs.join(fake.discovery()), asio::use_future);
  io.poll();  // both wait on the one run
  EXPECT_EQ(fake.runs, 1);
  fake.finish.notify_one();
  io.run();
  io.restart();
  const auto a = first.get(), b = second.get();
  EXPECT_EQ(fake.runs, 1);
  ASSERT_EQ(a.sources.size(), 1u);
  EXPECT_EQ(a.sources, b.sources);
  EXPECT_EQ(a.skipped, b.skipped);
  EXPECT_EQ(a.sources[0].host, "10.77.0.1");

  // Nothing is kept: the next request runs a discovery of its own.
  auto third = asio::co_spawn(io, runs.join(fake.discovery()), asio::use_future);
  io.poll();
  fake.finish.notify_one();
  io.run();
  EXPECT_EQ(fake.runs, 2);
  EXPECT_EQ(third.get().sources[0].host, "10.77.0.2");
}

TEST(NmeaDiscoveryRuns, ABrokenRunAnswersEveryCallerWithNothingFound) {
  asio::io_context io;
  NmeaDiscoveryRuns runs;
  const auto broken = []() -> asio::awaitable<NmeaDiscoveryResult> {
    throw std::logic_error("a bug");
    co_return NmeaDiscoveryResult{};
  };
  auto first = asio::co_spawn(io, runs.join(broken), asio::use_future);
  auto second = asio::co_spawn(io, runs.join(broken), asio::use_future);
  io.run();
  for (auto* caller : {&first, &second}) {
    const auto result = caller->get();
    EXPECT_TRUE(result.sources.empty());
    EXPECT_TRUE(result.skipped.empty());
  }
}

// A feed on loopback that sends one line to every connection and closes it.
class OneLineFeed {
 public:
  OneLineFeed() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 64) != 0) {
      throw std::runtime_error("the feed cannot listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      const auto line = testing_lines::nmea_line("GPRMC,123520,A,4807.100,N,01131.200,E,3.5,084.4,230394,003.1,W");
      for (int fd; (fd = ::accept(listener_, nullptr, nullptr)) >= 0;) {
        ::send(fd, (line + "\r\n").data(), line.size() + 2, MSG_NOSIGNAL);
        ::close(fd);
      }
    });
  }
  ~OneLineFeed() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::uint16_t port = 0;

 private:
  int listener_ = -1;
  std::thread thread_;
};

// Notes whenever another task of its run is running at the same moment.
asio::awaitable<int> note_overlaps(std::atomic<int>& running, std::atomic<bool>& overlapped) {
  const auto executor = co_await asio::this_coro::executor;
  for (int step = 0; step < 50; ++step) {
    if (running.fetch_add(1) != 0) overlapped = true;
    std::this_thread::yield();
    running.fetch_sub(1);
    co_await asio::post(executor, asio::use_awaitable);
  }
  co_return 0;
}

// A discovery of many tasks that note overlaps, then a pass of probes that mostly end at once
// (refused), whose results queue up while they are gathered: on threads of their own these
// crashed the hub.
asio::awaitable<NmeaDiscoveryResult> busy_discovery(std::atomic<int>& running, std::atomic<bool>& overlapped,
                                                    std::uint16_t feed_port) {
  std::vector<asio::awaitable<int>> tasks;
  for (int i = 0; i < 64; ++i) tasks.push_back(note_overlaps(running, overlapped));
  const auto noted = co_await gather_as_finished(std::move(tasks));
  EXPECT_EQ(noted.size(), 64u);

  std::vector<ProbeTarget> targets{{"127.0.0.1", feed_port}};
  for (std::uint16_t port = 1; port <= 600; ++port) targets.push_back({"127.0.0.1", port});
  auto pass = co_await probe_tcp_targets(std::move(targets), first_probe_pass(std::chrono::steady_clock::now()));
  NmeaDiscoveryResult result;
  result.sources = std::move(pass.sources);
  co_return result;
}

asio::awaitable<void> join_into(NmeaDiscoveryRuns& runs, NmeaDiscoveryRuns::Discovery discover,
                                NmeaDiscoveryResult& out) {
  out = co_await runs.join(std::move(discover));
}

// The hub's run time has a thread per processor. A discovery's probes and listens each wait on two
// operations at once, which is only sound while the run's tasks take turns.
TEST(NmeaDiscoveryRuns, ARunsTasksTakeTurnsOnARunTimeOfManyThreads) {
  const OneLineFeed feed;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  NmeaDiscoveryRuns runs;
  NmeaDiscoveryResult result;
  AsyncRuntime runtime(8);
  runtime.block_on(join_into(
      runs, [&] { return busy_discovery(running, overlapped, feed.port); }, result));
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(result.sources.size(), 1u);
  EXPECT_EQ(result.sources[0].port, feed.port);
}

}  // namespace
}  // namespace hub
