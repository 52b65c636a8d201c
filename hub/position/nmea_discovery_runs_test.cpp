#include "hub/position/nmea_discovery_runs.hpp"

#include <atomic>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "hub/core/async_sync.hpp"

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

}  // namespace
}  // namespace hub
