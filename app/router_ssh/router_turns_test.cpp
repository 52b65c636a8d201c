#include "app/router_ssh/router_turns.hpp"

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "testing/fake_ssh_router.hpp"
#include "testing/router_ssh_test_bed.hpp"

namespace app::router_ssh {
namespace {

namespace asio = boost::asio;

struct Taker {
  std::shared_ptr<RouterTurns> turns;
  std::vector<std::string> order;
  std::optional<RouterTurns::Turn> held[4];
};

asio::awaitable<void> take(Taker* taker, int which, std::string address,
                           std::chrono::milliseconds limit = std::chrono::hours(1)) {
  auto turn = co_await taker->turns->take(address, limit);
  if (!turn) {
    taker->order.push_back(address + std::to_string(which) + " gave up");
    co_return;
  }
  taker->held[which].emplace(std::move(*turn));
  taker->order.push_back(address + std::to_string(which));
}

TEST(RouterTurns, CommandsToOneRouterTakeTurnsInTheOrderTheyAskedAndOtherRoutersDoNotWait) {
  asio::io_context io;
  Taker taker{std::make_shared<RouterTurns>(), {}, {}};
  asio::co_spawn(io, take(&taker, 0, "192.168.8.1"), asio::detached);
  asio::co_spawn(io, take(&taker, 1, "192.168.8.1"), asio::detached);
  asio::co_spawn(io, take(&taker, 2, "10.0.0.1"), asio::detached);
  asio::co_spawn(io, take(&taker, 3, "192.168.8.1"), asio::detached);
  io.poll();
  EXPECT_EQ(taker.order, (std::vector<std::string>{"192.168.8.10", "10.0.0.12"}));
  taker.held[0].reset();
  io.poll();
  EXPECT_EQ(taker.order.back(), "192.168.8.11");
  // A turn handed on keeps the address held: dropping the other router's changes nothing here.
  taker.held[2].reset();
  io.poll();
  EXPECT_EQ(taker.order.size(), 3u);
  taker.held[1].reset();
  io.poll();
  EXPECT_EQ(taker.order.back(), "192.168.8.13");
  taker.held[3].reset();
  // All given back: the next one gets its turn at once.
  io.restart();
  asio::co_spawn(io, take(&taker, 0, "192.168.8.1"), asio::detached);
  io.poll();
  EXPECT_EQ(taker.order.back(), "192.168.8.10");
}

// A command that waits past its limit leaves the queue: told once that it gave up, never let in
// afterwards, and the one behind it comes next.
TEST(RouterTurns, AWaitPastItsLimitLeavesTheQueueAndTheNextComesInItsPlace) {
  asio::io_context io;
  Taker taker{std::make_shared<RouterTurns>(), {}, {}};
  // A limit of 0 takes a free router all the same.
  asio::co_spawn(io, take(&taker, 0, "192.168.8.1", std::chrono::milliseconds(0)), asio::detached);
  io.poll();
  ASSERT_EQ(taker.order, std::vector<std::string>{"192.168.8.10"});
  io.restart();  // it ran out of work
  asio::co_spawn(io, take(&taker, 1, "192.168.8.1", std::chrono::milliseconds(0)), asio::detached);
  asio::co_spawn(io, take(&taker, 2, "192.168.8.1"), asio::detached);
  // The limit passes when the io runs; the test waits on the waiter's own answer, not on time.
  while (taker.order.size() < 2) io.run_one();
  EXPECT_EQ(taker.order, (std::vector<std::string>{"192.168.8.10", "192.168.8.11 gave up"}));
  taker.held[0].reset();
  io.poll();
  EXPECT_EQ(taker.order, (std::vector<std::string>{"192.168.8.10", "192.168.8.11 gave up", "192.168.8.12"}));
  EXPECT_FALSE(taker.held[1]);
  // The turn handed on cancelled its own limit: nothing is left to run once it is given back.
  taker.held[2].reset();
  io.restart();
  io.run();
  EXPECT_EQ(taker.order.size(), 3u);
}

// Two commands started at once on one router: the second connects only once the first is done,
// so their work on the router never overlaps.
TEST(RouterTurns, TwoCommandsToOneRouterRunOneAfterTheOther) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  testing_support::FakeSshRouter router({});
  testing_support::RouterSshTestBed bed;
  const std::string command = "mkdir /tmp/busy 2>/dev/null || echo overlap; sleep 0.3; rmdir /tmp/busy; echo done";
  std::vector<std::future<std::expected<std::string, std::string>>> runs;
  for (int i = 0; i < 2; ++i) {
    runs.push_back(asio::co_spawn(bed.runtime.io(),
                                  testing_support::RouterSshTestBed::run_command_task(
                                      bed.context(), router.address(), router.password(), command, std::nullopt),
                                  asio::use_future));
  }
  for (auto& run : runs) {
    ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(run.get().value(), "done\n");
  }
}

}  // namespace
}  // namespace app::router_ssh
