// The gateway's names, looked up in the background: a lookup the test answers when it likes,
// and a clock of the test's.

#include "hub/valves/gateway_names.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/io_thread.hpp"

namespace hub::gateway_names_test {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Addresses = std::vector<asio::ip::address>;
using Done = std::function<void(Addresses, std::string)>;

// Lookups that wait for the test to answer them, as a name server that keeps silent would.
class HeldLookups {
 public:
  GatewayNames::Lookup lookup() {
    return [this](std::string name, Done done) {
      {
        std::lock_guard lock(mutex_);
        names_.push_back(std::move(name));
        pending_.push_back(std::move(done));
      }
      started_.notify_all();
      return true;
    };
  }
  // Waits until the hub asked for its `n`-th lookup.
  void wait_started(std::size_t n) {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(started_.wait_for(lock, 60s, [&] { return pending_.size() >= n; }));
  }
  void answer(Addresses found, std::string error = "no address") {
    Done done;
    {
      std::lock_guard lock(mutex_);
      done = std::move(pending_.at(answered_++));
    }
    done(std::move(found), std::move(error));  // as the lookup's own thread would
  }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex_);
    return names_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable started_;
  std::vector<std::string> names_;
  std::vector<Done> pending_;
  std::size_t answered_ = 0;
};

class GatewayNamesTest : public ::testing::Test {
 protected:
  GatewayNamesTest() : names_(held_.lookup(), [this] { return now_.load(); }) {}

  std::future<std::pair<Addresses, std::string>> ask(std::chrono::steady_clock::duration limit = 60s) {
    return io_.start(names_.addresses("gw.boat.lan", std::chrono::steady_clock::now() + limit));
  }

  HeldLookups held_;
  std::atomic<std::chrono::steady_clock::time_point> now_{std::chrono::steady_clock::time_point{} + 1h};
  GatewayNames names_;
  testing_support::IoThread io_;  // last: its tasks end before what they use
};

const asio::ip::address gateway = asio::ip::make_address("10.77.0.20");
const asio::ip::address other = asio::ip::make_address("10.77.0.21");

TEST_F(GatewayNamesTest, AFirstLookupIsWaitedForOnceAndThenItsAddressesServeEveryCommand) {
  auto first = ask();
  held_.wait_started(1);
  auto second = ask();  // a caller meanwhile waits for the same lookup
  EXPECT_EQ(first.wait_for(100ms), std::future_status::timeout);
  held_.answer({other, gateway});
  EXPECT_EQ(first.get(), std::pair(Addresses{other, gateway}, std::string()));
  EXPECT_EQ(second.get().first, (Addresses{other, gateway}));
  EXPECT_EQ(held_.names(), std::vector<std::string>{"gw.boat.lan"});
  // The address that took a command is tried first from then on; a push from either is known.
  names_.answered("gw.boat.lan", gateway);
  EXPECT_EQ(ask().get().first, (Addresses{gateway, other}));
  EXPECT_TRUE(names_.known_peer("gw.boat.lan", asio::ip::make_address("::ffff:10.77.0.20")));
  EXPECT_TRUE(names_.known_peer("gw.boat.lan", other));
  EXPECT_FALSE(names_.known_peer("gw.boat.lan", asio::ip::make_address("10.77.0.22")));
  EXPECT_FALSE(names_.known_peer("gw2.boat.lan", gateway));
  EXPECT_EQ(names_.lookups_started(), 1u);
}

TEST_F(GatewayNamesTest, WhileALookupHangsTheAddressesKnownServeAtOnceAndNoSecondLookupStarts) {
  auto first = ask();
  held_.wait_started(1);
  held_.answer({gateway});
  ASSERT_EQ(first.get().first, Addresses{gateway});
  now_ = now_.load() + gateway_name_fresh_for;  // stale: the next use looks the name up again
  for (int i = 0; i < 50; ++i) {
    // Every command of a busy minute, and every push: none waits, none starts another lookup.
    EXPECT_EQ(ask().get(), std::pair(Addresses{gateway}, std::string()));
  }
  EXPECT_EQ(names_.lookups_started(), 2u);
  EXPECT_EQ(held_.names().size(), 2u);
  // The lookup that ends with nothing keeps the addresses that answered before.
  held_.answer({}, "Temporary failure in name resolution");
  EXPECT_EQ(ask().get().first, Addresses{gateway});
  EXPECT_EQ(names_.lookups_started(), 2u);  // it counts as a fresh lookup
}

TEST_F(GatewayNamesTest, ANameNothingIsKnownOfWaitsNoLongerThanItsDeadline) {
  const auto answer = ask(50ms).get();  // the lookup never answers
  EXPECT_TRUE(answer.first.empty());
  EXPECT_EQ(answer.second, "could not look up gw.boat.lan: its lookup has not answered yet");
  // A later command waits on the same hung lookup (as long as it allows), starting none beside it.
  EXPECT_EQ(ask(50ms).get().second, "could not look up gw.boat.lan: its lookup has not answered yet");
  EXPECT_EQ(names_.lookups_started(), 1u);
  held_.answer({}, "Name or service not known");
  now_ = now_.load() + 1s;
  EXPECT_EQ(ask().get().second, "could not look up gw.boat.lan: Name or service not known");
}

}  // namespace
}  // namespace hub::gateway_names_test
