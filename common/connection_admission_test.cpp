// The admission rule over small tables: total 6, 3 per peer, 2 for every peer outside the LAN.

#include "common/connection_admission.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using common::AdmissionBound;
using common::ConnectionState;
using common::OpenConnection;
using common::PeerPlace;
using P = PeerPlace;
using S = ConnectionState;

constexpr common::AdmissionLimits small{6, 3, 2, std::nullopt};

OpenConnection lan(std::string peer, S state, std::chrono::milliseconds idle = 0ms) {
  return {std::move(peer), P::lan, state, idle};
}

OpenConnection outside(std::string peer, S state, std::chrono::milliseconds idle = 0ms) {
  return {std::move(peer), P::outside, state, idle};
}

OpenConnection local(std::string peer, S state, std::chrono::milliseconds idle = 0ms) {
  return {std::move(peer), P::this_machine, state, idle};
}

struct Newcomer {
  std::string peer;
  PeerPlace place = P::lan;
};

struct Case {
  const char* what;
  std::vector<OpenConnection> open;
  Newcomer newcomer;
  common::Admission expected;
};

TEST(ConnectionAdmission, EachBoundMakesRoomFromWhoHoldsMostOrRefuses) {
  const Case cases[] = {
      {"room: admitted",
       {lan("a", S::idle), lan("b", S::busy)},
       {"a", P::lan},
       {true, std::nullopt, AdmissionBound::none}},
      {"a peer at its share loses its own connection that waited longest for a first request",
       {lan("a", S::idle, 50s), lan("a", S::fresh, 2s), lan("a", S::fresh, 9s), lan("b", S::fresh, 90s)},
       {"a", P::lan},
       {true, 2, AdmissionBound::per_peer}},
      {"a peer at its share gives way idle before receiving before waiting",
       {lan("a", S::waiting, 90s), lan("a", S::receiving, 90s), lan("a", S::idle, 1s)},
       {"a", P::lan},
       {true, 2, AdmissionBound::per_peer}},
      {"a peer at its share gives way one being sent its answer before one waiting, never one being handled",
       {lan("a", S::waiting, 90s), lan("a", S::busy, 90s), lan("a", S::sending, 1s)},
       {"a", P::lan},
       {true, 2, AdmissionBound::per_peer}},
      {"full: an answer its peer does not read gives way to a newcomer",
       {lan("a", S::busy), lan("a", S::sending, 1s), lan("b", S::sending, 30s), lan("b", S::sending, 5s),
        lan("c", S::busy), lan("e", S::busy)},
       {"d", P::lan},
       {true, 2, AdmissionBound::total}},
      {"a peer at its share whose every request is being served is refused, even with others idle",
       {lan("a", S::busy), lan("a", S::busy), lan("a", S::busy), lan("b", S::idle, 90s)},
       {"a", P::lan},
       {false, std::nullopt, AdmissionBound::per_peer}},
      {"outside the LAN, the share of all such peers: the heavier one gives way",
       {outside("x", S::fresh, 1s), outside("x", S::fresh, 1s), lan("a", S::idle, 90s)},
       {"y", P::outside},
       {true, 0, AdmissionBound::outside_lan}},
      {"outside the LAN, no other peer there holds more: the newcomer's own gives way, the LAN untouched",
       {outside("x", S::fresh, 90s), outside("y", S::fresh, 90s), lan("a", S::idle, 90s)},
       {"y", P::outside},
       {true, 1, AdmissionBound::outside_lan}},
      {"outside the LAN, a peer as heavy as the newcomer keeps its slot",
       {outside("x", S::fresh, 90s), outside("y", S::busy), lan("a", S::idle, 90s)},
       {"y", P::outside},
       {false, std::nullopt, AdmissionBound::outside_lan}},
      {"full: a LAN newcomer takes the slot of a peer outside the LAN first, however light",
       {lan("a", S::fresh, 90s), lan("a", S::fresh, 90s), lan("a", S::fresh, 90s), lan("b", S::idle, 90s),
        lan("b", S::idle, 90s), outside("x", S::waiting, 1s)},
       {"c", P::lan},
       {true, 5, AdmissionBound::total}},
      {"full: the peer holding most gives way, its earliest state first",
       {lan("a", S::idle, 90s), lan("b", S::waiting, 1s), lan("b", S::fresh, 1s), lan("b", S::busy),
        lan("c", S::idle, 90s), lan("c", S::fresh, 80s)},
       {"d", P::lan},
       {true, 2, AdmissionBound::total}},
      {"full: the heaviest peer busy, the next heaviest gives way",
       {lan("a", S::busy), lan("a", S::busy), lan("a", S::busy), lan("b", S::idle, 1s), lan("b", S::idle, 5s),
        lan("c", S::idle, 90s)},
       {"d", P::lan},
       {true, 4, AdmissionBound::total}},
      {"full: no peer holds more than the newcomer, which gives way itself",
       {lan("a", S::idle, 90s), lan("a", S::idle, 90s), lan("b", S::idle, 90s), lan("b", S::idle, 90s),
        lan("c", S::idle, 90s), lan("c", S::fresh, 1s)},
       {"c", P::lan},
       {true, 5, AdmissionBound::total}},
      {"full: a peer holding no more than the newcomer keeps its slot: refused",
       {lan("a", S::busy), lan("a", S::busy), lan("b", S::busy), lan("b", S::busy), lan("c", S::idle, 90s),
        lan("e", S::busy)},
       {"e", P::lan},
       {false, std::nullopt, AdmissionBound::total}},
      {"a program on this machine has no share of its own",
       {local("127.0.0.1", S::idle, 90s), local("127.0.0.1", S::idle, 90s), local("127.0.0.1", S::idle, 90s)},
       {"127.0.0.1", P::this_machine},
       {true, std::nullopt, AdmissionBound::none}},
      {"full: programs on this machine give way like any peer holding most",
       {local("127.0.0.1", S::idle, 1s), local("127.0.0.1", S::idle, 1s), local("127.0.0.1", S::idle, 1s),
        local("127.0.0.1", S::idle, 2s), lan("a", S::idle, 90s), lan("a", S::idle, 90s)},
       {"b", P::lan},
       {true, 3, AdmissionBound::total}},
      {"every address of this machine counts as one peer: its aliases together give way to a lighter LAN peer",
       {local("127.0.0.2", S::idle, 90s), local("127.0.0.3", S::idle, 80s), local("127.0.0.4", S::idle, 1s),
        lan("a", S::idle, 1s), lan("a", S::idle, 1s), lan("b", S::busy)},
       {"a", P::lan},
       {true, 0, AdmissionBound::total}},
      {"a peer at its share gives way an unread answer before a long poll, never a request being served",
       {lan("a", S::waiting, 90s), lan("a", S::sending, 1s), lan("a", S::busy)},
       {"a", P::lan},
       {true, 1, AdmissionBound::per_peer}},
      {"full of busy connections: refused",
       {lan("a", S::busy), lan("b", S::busy), lan("c", S::busy), lan("d", S::busy), lan("e", S::busy),
        lan("f", S::busy)},
       {"g", P::lan},
       {false, std::nullopt, AdmissionBound::total}},
      {"full: a newcomer from outside the LAN never takes a slot on it",
       {lan("a", S::idle, 90s), lan("a", S::idle, 90s), lan("a", S::idle, 90s), lan("b", S::idle, 90s),
        lan("b", S::idle, 90s), outside("x", S::busy)},
       {"y", P::outside},
       {false, std::nullopt, AdmissionBound::total}},
  };
  for (const auto& c : cases) {
    const auto got = common::admit_connection(c.open, c.newcomer.peer, c.newcomer.place, small);
    EXPECT_EQ(got.admit, c.expected.admit) << c.what;
    EXPECT_EQ(got.evict, c.expected.evict) << c.what;
    EXPECT_EQ(got.bound, c.expected.bound) << c.what;
  }
}

TEST(ConnectionAdmission, AShareForThisMachineHoldsAllOfItsAddressesTogether) {
  constexpr common::AdmissionLimits shared{6, 3, 2, 2};
  const std::vector<OpenConnection> open{local("127.0.0.2", S::idle, 5s), local("127.0.0.3", S::fresh, 9s),
                                         lan("a", S::idle, 90s)};
  const auto alias = common::admit_connection(open, "127.0.0.4", P::this_machine, shared);
  EXPECT_TRUE(alias.admit);
  EXPECT_EQ(alias.evict, 1u);
  EXPECT_EQ(alias.bound, AdmissionBound::per_peer);
  // Without a share of its own, it is bounded by the total alone.
  EXPECT_EQ(common::admit_connection(open, "127.0.0.4", P::this_machine, small).bound, AdmissionBound::none);
  EXPECT_EQ(common::admit_connection(open, "b", P::lan, shared).bound, AdmissionBound::none);
}

// At the hub's own limits: an address holding its whole share leaves every other one room; when 16
// peers hold 16 each and those outside the LAN hold their whole share, a sensor takes the slot of
// one outside the LAN, and so does another peer outside it.
TEST(ConnectionAdmission, AtTheRealLimitsASensorAlwaysGetsIn) {
  const common::AdmissionLimits limits;
  std::vector<OpenConnection> one_peer(limits.per_peer, lan("10.77.0.5", S::fresh, 70s));
  EXPECT_EQ(common::admit_connection(one_peer, "10.77.0.5", P::lan).evict, 0u);
  EXPECT_TRUE(common::admit_connection(one_peer, "10.77.0.9", P::lan).admit);
  EXPECT_FALSE(common::admit_connection(one_peer, "10.77.0.9", P::lan).evict);

  std::vector<OpenConnection> many;
  for (int p = 0; p < 16; ++p) {
    for (int i = 0; i < 16; ++i) many.push_back(lan("10.77.1." + std::to_string(p), S::idle, 70s));
  }
  for (std::size_t i = 0; i < limits.outside_lan; ++i) many[i] = outside("203.0.113.7", S::fresh, 1s);
  const auto sensor = common::admit_connection(many, "10.77.0.9", P::lan);
  EXPECT_TRUE(sensor.admit);
  ASSERT_TRUE(sensor.evict);
  EXPECT_EQ(many[*sensor.evict].place, P::outside);
  const auto other_outside = common::admit_connection(many, "203.0.113.8", P::outside);
  ASSERT_TRUE(other_outside.evict);
  EXPECT_EQ(many[*other_outside.evict].place, P::outside);
}

}  // namespace
