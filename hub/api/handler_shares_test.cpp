// The bounds on handlers at work, over small limits: each case takes turns one after another
// and says which are granted at once.

#include "hub/api/handler_shares.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/io_thread.hpp"

namespace {

using hub::HandlerShare;
using hub::HandlerShares;
using hub::RouteShare;

// Small enough to fill within a few steps, and spaced so that one bound can be met before another:
// per_member 2 lies below per_peer 3, and this_machine 4 lies above per_peer but below total 6.
constexpr hub::HandlerLimits small{.per_peer = 3,
                                   .this_machine = 4,
                                   .total = 6,
                                   .per_member = 2,
                                   .lesser_roles = 3,
                                   .device_per_peer = 1,
                                   .device_total = 2};

HandlerShare general(std::string peer) {
  return {RouteShare::general, std::move(peer), false, {}, false};
}
// Counts against this_machine instead of per_peer, so a fourth turn is granted where general()
// gets three.
HandlerShare local(std::string peer) {
  return {RouteShare::general, std::move(peer), true, {}, false};
}
HandlerShare keyed(std::string peer, std::string member, bool lesser) {
  return {RouteShare::keyed, std::move(peer), false, std::move(member), lesser};
}
HandlerShare device(std::string peer) {
  return {RouteShare::device, std::move(peer), false, {}, false};
}

// One attempt, and whether it is granted at once while the turns granted earlier in its case are
// still held.
struct Step {
  HandlerShare share;
  bool granted;
};

// In the case of the lesser roles, m1, m2 and m3 fill lesser_roles at 3. The call of m4 is then
// refused although its address and member hold nothing and the total is 3 of 6, while the owner's
// call from the same address is not tested against that bound.
TEST(HandlerShares, EachShareBoundsItsOwnAndTheDeviceCallbacksTakeNothingOfTheRest) {
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"one address holds its share, another still gets one",
       {{general("a"), true}, {general("a"), true}, {general("a"), true}, {general("a"), false}, {general("b"), true}}},
      {"this machine has a share of its own",
       {{local("this machine"), true},
        {local("this machine"), true},
        {local("this machine"), true},
        {local("this machine"), true},
        {local("this machine"), false}}},
      {"one member's slow calls from many addresses hold its share alone",
       {{keyed("a", "m1", true), true},
        {keyed("b", "m1", true), true},
        {keyed("c", "m1", true), false},
        {keyed("c", "m2", true), true}}},
      {"the roles below co-owner together hold their share; an owner's call still runs",
       {{keyed("a", "m1", true), true},
        {keyed("b", "m2", true), true},
        {keyed("c", "m3", true), true},
        {keyed("d", "m4", true), false},
        {keyed("d", "owner", false), true}}},
      {"the total bounds keyed and general calls together, never the device callbacks",
       {{general("a"), true},
        {general("a"), true},
        {general("b"), true},
        {general("b"), true},
        {keyed("c", "owner", false), true},
        {keyed("d", "coowner", false), true},
        {general("e"), false},
        {keyed("e", "co2", false), false},
        {device("f"), true}}},
      {"a device callback per address and a few in all",
       {{device("a"), true}, {device("a"), false}, {device("b"), true}, {device("c"), false}, {general("c"), true}}},
  };
  for (const auto& c : cases) {
    HandlerShares shares(small);
    // Declared after shares so that it is destroyed first: a held Turn calls back into shares when
    // it is dropped.
    std::vector<HandlerShares::Turn> held;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      auto turn = shares.try_take(c.steps[i].share);
      EXPECT_EQ(turn.held(), c.steps[i].granted) << c.what << ", step " << i;
      // Keeps the place taken for the later steps; a turn dropped at the end of the iteration
      // would give it back, and the bounds would never be reached.
      if (turn.held()) held.push_back(std::move(turn));
    }
  }
}

// A share at its bound waits; when a turn is given back the waiting one of that share runs, in
// arrival order, and one waiting for a full share holds back no other.
TEST(HandlerShares, AWaitingTurnIsGrantedWhenItsShareHasRoomAgain) {
  HandlerShares shares(small);
  testing_support::IoThread io;
  std::vector<HandlerShares::Turn> m1;
  // Two turns fill per_member for m1, while address a holds 2 of its 3.
  m1.push_back(shares.try_take(keyed("a", "m1", true)));
  m1.push_back(shares.try_take(keyed("a", "m1", true)));
  ASSERT_TRUE(m1[0].held() && m1[1].held());
  auto first = io.start(shares.take(keyed("a", "m1", true)));
  // From address b, which holds nothing, so m1's bound alone keeps it waiting.
  auto second = io.start(shares.take(keyed("b", "m1", true)));
  // Another member's call is served at once, past them.
  auto other = io.start(shares.take(keyed("a", "m2", true)));
  // This turn stays held and brings address a to 3 of 3.
  auto other_turn = other.get();
  EXPECT_TRUE(other_turn.held());
  EXPECT_EQ(first.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  // Brings both m1 and address a down by one, which is just the room the first waiting call needs;
  // granting it fills m1 again, so the second still waits.
  m1[0].release();
  auto first_turn = first.get();
  EXPECT_TRUE(first_turn.held());
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  m1[1].release();
  EXPECT_TRUE(second.get().held());
}

}  // namespace
