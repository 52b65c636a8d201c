// The admission rule over small tables (total 6, 3 per peer, 2 for every peer outside the LAN,
// blocks out of reach unless a case says otherwise), then at the real limits.

#include "common/connection_admission.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using common::AdmissionBound;
using common::BlockKind;
using common::ConnectionState;
using common::OpenConnection;
using common::Peer;
using common::PeerPlace;
using P = PeerPlace;
using S = ConnectionState;

// fresh_grace is not set here and keeps its default of 1000 ms, which the cases below lean on: a
// fresh connection of 2 s counts as slow and gives way first, one of 300 ms counts as new and
// gives way last.
constexpr common::AdmissionLimits small{.total = 6,
                                        .per_peer = 3,
                                        .per_ipv4_block = 100,
                                        .per_ipv6_block = 100,
                                        .outside_lan = 2,
                                        .this_machine = std::nullopt};

// A LAN peer; alone in its block unless one is named.
Peer lan_peer(std::string key, std::string block = "") {
  // Must run before the key is moved from. With a block to each peer, "a" in "a/24", a block's
  // count equals its peer's, so the block half of the rule decides nothing on its own.
  if (block.empty()) block = key + "/24";
  return {std::move(key), std::move(block), P::lan, BlockKind::ipv4};
}

// The block is not worked out from the key, so a row has to keep the two in agreement. The kind
// makes per_ipv6_block the share that applies.
Peer v6_peer(std::string key, std::string block) {
  return {std::move(key), std::move(block), P::lan, BlockKind::ipv6};
}

// Built by describe_peer, which gives all outside peers one block. Between two of them the block
// counts are therefore equal, and only the number each address holds can make one the heavier.
Peer outside_peer(std::string key) {
  return common::describe_peer(boost::asio::ip::make_address(key), P::outside);
}

Peer local_peer(const std::string& address) {
  return common::describe_peer(boost::asio::ip::make_address(address), P::this_machine);
}

// `idle` is the time spent in whatever state is given, not only in S::idle. Left at 0 ms, a fresh
// connection is within its grace.
OpenConnection lan(std::string peer, S state, std::chrono::milliseconds idle = 0ms, std::string block = "") {
  return {lan_peer(std::move(peer), std::move(block)), state, idle};
}

OpenConnection v6(std::string peer, std::string block, S state, std::chrono::milliseconds idle = 0ms) {
  return {v6_peer(std::move(peer), std::move(block)), state, idle};
}

OpenConnection outside(const std::string& peer, S state, std::chrono::milliseconds idle = 0ms) {
  return {outside_peer(peer), state, idle};
}

OpenConnection local(const std::string& peer, S state, std::chrono::milliseconds idle = 0ms) {
  return {local_peer(peer), state, idle};
}

// One table and the verdict it must lead to. expected.evict is a position in `open`, so adding or
// reordering connections in a row means counting it again.
struct Case {
  const char* what;
  std::vector<OpenConnection> open;
  Peer newcomer;
  common::Admission expected;
};

void check(const Case& c, const common::AdmissionLimits& limits) {
  const auto got = common::admit_connection(c.open, c.newcomer, limits);
  EXPECT_EQ(got.admit, c.expected.admit) << c.what;
  EXPECT_EQ(got.evict, c.expected.evict) << c.what;
  EXPECT_EQ(got.bound, c.expected.bound) << c.what;
}

// bound_met tries the peer's share, the block's, the outside share and then the total, and the
// first one met decides who may be closed. A peer with 3 connections is thus held to per_peer even
// in a full table, and must find the slot among its own.
TEST(ConnectionAdmission, EachBoundMakesRoomFromWhoHoldsMostOrRefuses) {
  const Case cases[] = {
      {"room: admitted",
       {lan("a", S::idle), lan("b", S::busy)},
       lan_peer("a"),
       {true, std::nullopt, AdmissionBound::none}},
      {"a peer at its share loses its own connection that waited longest for a first request",
       {lan("a", S::idle, 50s), lan("a", S::fresh, 2s), lan("a", S::fresh, 9s), lan("b", S::fresh, 90s)},
       lan_peer("a"),
       {true, 2, AdmissionBound::per_peer}},
      {"a peer at its share gives way idle before receiving before waiting",
       {lan("a", S::waiting, 90s), lan("a", S::receiving, 90s), lan("a", S::idle, 1s)},
       lan_peer("a"),
       {true, 2, AdmissionBound::per_peer}},
      {"a peer at its share gives way one being sent its answer before one waiting, never one being handled",
       {lan("a", S::waiting, 90s), lan("a", S::busy, 90s), lan("a", S::sending, 1s)},
       lan_peer("a"),
       {true, 2, AdmissionBound::per_peer}},
      {"full: an answer its peer does not read gives way to a newcomer",
       {lan("a", S::busy), lan("a", S::sending, 1s), lan("b", S::sending, 30s), lan("b", S::sending, 5s),
        lan("c", S::busy), lan("e", S::busy)},
       lan_peer("d"),
       {true, 2, AdmissionBound::total}},
      {"a peer at its share whose every request is being served is refused, even with others idle",
       {lan("a", S::busy), lan("a", S::busy), lan("a", S::busy), lan("b", S::idle, 90s)},
       lan_peer("a"),
       {false, std::nullopt, AdmissionBound::per_peer}},
      {"outside the LAN, the share of all such peers: the heavier one gives way",
       {outside("203.0.113.7", S::fresh, 1s), outside("203.0.113.7", S::fresh, 1s), lan("a", S::idle, 90s)},
       outside_peer("203.0.113.8"),
       {true, 0, AdmissionBound::outside_lan}},
      {"outside the LAN, no other peer there holds more: the newcomer's own gives way, the LAN untouched",
       {outside("203.0.113.7", S::fresh, 90s), outside("203.0.113.8", S::fresh, 90s), lan("a", S::idle, 90s)},
       outside_peer("203.0.113.8"),
       {true, 1, AdmissionBound::outside_lan}},
      {"outside the LAN, a peer as heavy as the newcomer keeps its slot",
       {outside("203.0.113.7", S::fresh, 90s), outside("203.0.113.8", S::busy), lan("a", S::idle, 90s)},
       outside_peer("203.0.113.8"),
       {false, std::nullopt, AdmissionBound::outside_lan}},
      {"full: a LAN newcomer takes the slot of a peer outside the LAN first, however light",
       {lan("a", S::fresh, 90s), lan("a", S::fresh, 90s), lan("a", S::fresh, 90s), lan("b", S::idle, 90s),
        lan("b", S::idle, 90s), outside("203.0.113.7", S::waiting, 1s)},
       lan_peer("c"),
       {true, 5, AdmissionBound::total}},
      {"full: the peer holding most gives way, a head slow to come first",
       {lan("a", S::idle, 90s), lan("b", S::waiting, 1s), lan("b", S::fresh, 5s), lan("b", S::busy),
        lan("c", S::idle, 90s), lan("c", S::fresh, 80s)},
       lan_peer("d"),
       {true, 2, AdmissionBound::total}},
      {"full: the heaviest peer busy, the next heaviest gives way",
       {lan("a", S::busy), lan("a", S::busy), lan("a", S::busy), lan("b", S::idle, 1s), lan("b", S::idle, 5s),
        lan("c", S::idle, 90s)},
       lan_peer("d"),
       {true, 4, AdmissionBound::total}},
      {"full: no peer holds more than the newcomer, which gives way itself",
       {lan("a", S::idle, 90s), lan("a", S::idle, 90s), lan("b", S::idle, 90s), lan("b", S::idle, 90s),
        lan("c", S::idle, 90s), lan("c", S::fresh, 3s)},
       lan_peer("c"),
       {true, 5, AdmissionBound::total}},
      {"full: a peer holding no more than the newcomer keeps its slot: refused",
       {lan("a", S::busy), lan("a", S::busy), lan("b", S::busy), lan("b", S::busy), lan("c", S::idle, 90s),
        lan("e", S::busy)},
       lan_peer("e"),
       {false, std::nullopt, AdmissionBound::total}},
      {"a program on this machine has no share of its own",
       {local("127.0.0.1", S::idle, 90s), local("127.0.0.1", S::idle, 90s), local("127.0.0.1", S::idle, 90s)},
       local_peer("127.0.0.1"),
       {true, std::nullopt, AdmissionBound::none}},
      {"full: programs on this machine give way like any peer holding most",
       {local("127.0.0.1", S::idle, 1s), local("127.0.0.1", S::idle, 1s), local("127.0.0.1", S::idle, 1s),
        local("127.0.0.1", S::idle, 2s), lan("a", S::idle, 90s), lan("a", S::idle, 90s)},
       lan_peer("b"),
       {true, 3, AdmissionBound::total}},
      {"every address of this machine counts as one peer: its aliases together give way to a lighter LAN peer",
       {local("127.0.0.2", S::idle, 90s), local("127.0.0.3", S::idle, 80s), local("127.0.0.4", S::idle, 1s),
        lan("a", S::idle, 1s), lan("a", S::idle, 1s), lan("b", S::busy)},
       lan_peer("a"),
       {true, 0, AdmissionBound::total}},
      {"a peer at its share gives way an unread answer before a long poll, never a request being served",
       {lan("a", S::waiting, 90s), lan("a", S::sending, 1s), lan("a", S::busy)},
       lan_peer("a"),
       {true, 1, AdmissionBound::per_peer}},
      {"full of busy connections: refused",
       {lan("a", S::busy), lan("b", S::busy), lan("c", S::busy), lan("d", S::busy), lan("e", S::busy),
        lan("f", S::busy)},
       lan_peer("g"),
       {false, std::nullopt, AdmissionBound::total}},
      {"full: a newcomer from outside the LAN never takes a slot on it",
       {lan("a", S::idle, 90s), lan("a", S::idle, 90s), lan("a", S::idle, 90s), lan("b", S::idle, 90s),
        lan("b", S::idle, 90s), outside("203.0.113.7", S::busy)},
       outside_peer("203.0.113.8"),
       {false, std::nullopt, AdmissionBound::total}},

      // A sensor on Wi-Fi sends its head milliseconds after it connects: meanwhile peers that only
      // hold keep-alives take no slot from it, however they churn.
      {"full of one keep-alive a peer and a sensor's new connection: a peer holding none takes the keep-alive idle "
       "longest, not the sensor's",
       {lan("a", S::idle, 30s), lan("b", S::idle, 50s), lan("c", S::idle, 40s), lan("d", S::idle, 20s),
        lan("e", S::idle, 10s), lan("sensor", S::fresh, 5ms)},
       lan_peer("f"),
       {true, 1, AdmissionBound::total}},
      {"full of new connections a peer: the sensor's, the newest, is the last to give way",
       {lan("a", S::fresh, 300ms), lan("b", S::fresh, 200ms), lan("c", S::fresh, 100ms), lan("d", S::fresh, 50ms),
        lan("e", S::fresh, 20ms), lan("sensor", S::fresh, 5ms)},
       lan_peer("f"),
       {true, 0, AdmissionBound::total}},
      {"a head slow to come gives way before a keep-alive: it is no sensor's",
       {lan("a", S::idle, 70s), lan("b", S::fresh, 2s), lan("c", S::idle, 60s), lan("d", S::idle, 1s),
        lan("e", S::idle, 1s), lan("sensor", S::fresh, 5ms)},
       lan_peer("f"),
       {true, 1, AdmissionBound::total}},
      {"a request waiting for a handler gives way after a long poll, before a new connection",
       {lan("a", S::queued, 90s), lan("a", S::fresh, 90ms), lan("a", S::waiting, 1s)},
       lan_peer("a"),
       {true, 2, AdmissionBound::per_peer}},
      {"a peer at its share whose others are all new gives way its own oldest new one",
       {lan("a", S::fresh, 20ms), lan("a", S::fresh, 60ms), lan("a", S::fresh, 40ms)},
       lan_peer("a"),
       {true, 1, AdmissionBound::per_peer}},
  };
  // Rows with one connection a peer turn on rank and time alone. Idle ranks 6 and a fresh one
  // within its grace 1, so b's 50 s keep-alive goes and the sensor's 5 ms connection stays. When
  // all six are new they tie at rank 1, and the longest time, 300 ms, decides.
  for (const auto& c : cases) check(c, small);
}

// A /24 is shared by the LAN's hosts, a /64 by one device's addresses: each holds a share of the
// slots, and within it the peer holding most gives way, never one that holds no more than the
// newcomer.
TEST(ConnectionAdmission, AnAddressBlockAtItsShareMakesRoomFromItsHeaviestPeer) {
  // The total of 20 is above what the rows hold, and per_peer is above both block shares, so in
  // the LAN rows the block share is the first bound that can be met. this_machine is 5 so that the
  // last row, holding 4, still has room for one.
  constexpr common::AdmissionLimits blocks{
      .total = 20, .per_peer = 5, .per_ipv4_block = 4, .per_ipv6_block = 3, .outside_lan = 2, .this_machine = 5};
  const std::string net = "10.1.1.0/24";
  const std::string device = "fd00:1:2:3::/64";
  const Case cases[] = {
      {"the heaviest peer of the /24 gives way, its keep-alive idle longest",
       {lan("10.1.1.2", S::idle, 9s, net), lan("10.1.1.2", S::idle, 12s, net), lan("10.1.1.3", S::idle, 90s, net),
        lan("10.1.1.4", S::fresh, 20ms, net), lan("10.2.2.2", S::idle, 99s, "10.2.2.0/24")},
       lan_peer("10.1.1.9", net),
       {true, 1, AdmissionBound::per_block}},
      {"the /24's peers hold one each, as the newcomer does: its own gives way",
       {lan("10.1.1.2", S::idle, 9s, net), lan("10.1.1.3", S::idle, 90s, net), lan("10.1.1.4", S::idle, 20s, net),
        lan("10.1.1.9", S::idle, 1s, net)},
       lan_peer("10.1.1.9", net),
       {true, 3, AdmissionBound::per_block}},
      {"the /24's peers hold one each, the newcomer none: the one idle longest gives way, a sensor's new one last",
       {lan("10.1.1.2", S::idle, 9s, net), lan("10.1.1.3", S::idle, 90s, net), lan("10.1.1.4", S::idle, 20s, net),
        lan("10.1.1.5", S::fresh, 8ms, net)},
       lan_peer("10.1.1.9", net),
       {true, 1, AdmissionBound::per_block}},
      {"a /24 all busy: refused, though another block is idle",
       {lan("10.1.1.2", S::busy, 9s, net), lan("10.1.1.2", S::busy, 12s, net), lan("10.1.1.3", S::busy, 90s, net),
        lan("10.1.1.4", S::busy, 20ms, net), lan("10.2.2.2", S::idle, 99s, "10.2.2.0/24")},
       lan_peer("10.1.1.9", net),
       {false, std::nullopt, AdmissionBound::per_block}},
      {"one device's /64 at its share, one connection an address: the next address takes the one idle longest",
       {v6("fd00:1:2:3::a", device, S::idle, 5s), v6("fd00:1:2:3::b", device, S::idle, 7s),
        v6("fd00:1:2:3::c", device, S::idle, 6s)},
       v6_peer("fd00:1:2:3::d", device),
       {true, 1, AdmissionBound::per_block}},
      {"a sensor in another /64 is not held to that device's share",
       {v6("fd00:1:2:3::a", device, S::idle, 5s), v6("fd00:1:2:3::b", device, S::idle, 7s),
        v6("fd00:1:2:3::c", device, S::idle, 6s)},
       v6_peer("fd00:1:2:4::9", "fd00:1:2:4::/64"),
       {true, std::nullopt, AdmissionBound::none}},
      {"peers outside the LAN and this machine are held to their own shares, not to blocks",
       {local("127.0.0.2", S::idle, 5s), local("127.0.0.3", S::idle, 7s), local("127.0.0.4", S::idle, 6s),
        local("127.0.0.5", S::idle, 6s)},
       local_peer("127.0.0.6"),
       {true, std::nullopt, AdmissionBound::none}},
  };
  for (const auto& c : cases) check(c, blocks);
}

TEST(ConnectionAdmission, AtTheTotalTheHeaviestBlockGivesWayFirst) {
  // The total of 8 is exactly the five and three opened below, while each share lies above what
  // its peer or block holds, so only the total can be met.
  constexpr common::AdmissionLimits limits{
      .total = 8, .per_peer = 5, .per_ipv4_block = 6, .per_ipv6_block = 6, .outside_lan = 2, .this_machine = 5};
  const std::string device = "fd00:1:2:3::/64";
  // One device holds five, one address each; a LAN peer in a /24 holds three, idle longer.
  const std::vector<OpenConnection> open{
      v6("fd00:1:2:3::a", device, S::idle, 5s),     v6("fd00:1:2:3::b", device, S::idle, 7s),
      v6("fd00:1:2:3::c", device, S::idle, 6s),     v6("fd00:1:2:3::d", device, S::idle, 1s),
      v6("fd00:1:2:3::e", device, S::fresh, 10ms),  lan("10.1.1.2", S::idle, 80s, "10.1.1.0/24"),
      lan("10.1.1.2", S::idle, 90s, "10.1.1.0/24"), lan("10.1.1.2", S::idle, 70s, "10.1.1.0/24")};
  // The sensor holds nothing itself, so every open connection belongs to a heavier peer and may be
  // chosen. The device's block of 5 then outranks the /24's 3, and of its keep-alives the one idle
  // for 7 s, at index 1, is the longest; its fresh one of 10 ms ranks below them.
  const auto sensor = common::admit_connection(open, lan_peer("10.1.1.9", "10.1.1.0/24"), limits);
  EXPECT_EQ(sensor.bound, AdmissionBound::total);
  EXPECT_EQ(sensor.evict, 1u) << "the device's keep-alive idle longest, not the LAN peer's";
  // The device's next address takes from its own block, whose peers hold as few as it does.
  const auto again = common::admit_connection(open, v6_peer("fd00:1:2:3::f", device), limits);
  // The block holds 5 of its 6, so this newcomer too meets the total and not the block share, and
  // 5 against 3 again puts the device's block first.
  EXPECT_EQ(again.evict, 1u);
}

// The share is read by peer_share in place of per_peer, so it reports AdmissionBound::per_peer
// and, like that bound, lets only the newcomer's own connections be closed.
TEST(ConnectionAdmission, AShareForThisMachineHoldsAllOfItsAddressesTogether) {
  constexpr common::AdmissionLimits shared{
      .total = 6, .per_peer = 3, .per_ipv4_block = 100, .per_ipv6_block = 100, .outside_lan = 2, .this_machine = 2};
  const std::vector<OpenConnection> open{local("127.0.0.2", S::idle, 5s), local("127.0.0.3", S::fresh, 9s),
                                         lan("a", S::idle, 90s)};
  const auto alias = common::admit_connection(open, local_peer("127.0.0.4"), shared);
  EXPECT_TRUE(alias.admit);
  // Both loopback connections are the newcomer's own. The fresh one of 9 s is past its grace and
  // ranks 7 against 6 for the keep-alive, so index 1 goes; the LAN peer's 90 s do not count under
  // this bound.
  EXPECT_EQ(alias.evict, 1u);
  EXPECT_EQ(alias.bound, AdmissionBound::per_peer);
  // Without a share of its own, it is bounded by the total alone.
  EXPECT_EQ(common::admit_connection(open, local_peer("127.0.0.4"), small).bound, AdmissionBound::none);
  EXPECT_EQ(common::admit_connection(open, lan_peer("b"), shared).bound, AdmissionBound::none);
}

// Keys and blocks are compared as exact strings because admit_connection counts by them: two
// spellings of one address would count as two peers. The place is passed in and not checked
// against the address.
TEST(ConnectionAdmission, APeerIsItsAddressInItsBlock) {
  namespace ip = boost::asio::ip;
  const struct {
    const char* address;
    PeerPlace place;
    Peer expected;
  } cases[] = {
      {"10.77.1.200", P::lan, {"10.77.1.200", "10.77.1.0/24", P::lan, BlockKind::ipv4}},
      {"::ffff:192.168.4.7", P::lan, {"192.168.4.7", "192.168.4.0/24", P::lan, BlockKind::ipv4}},
      {"fd00:1:2:3:a:b:c:d", P::lan, {"fd00:1:2:3:a:b:c:d", "fd00:1:2:3::/64", P::lan, BlockKind::ipv6}},
      {"fe80::1234", P::lan, {"fe80::1234", "fe80::/64", P::lan, BlockKind::ipv6}},
      {"127.0.0.5", P::this_machine, {"this machine", "this machine", P::this_machine, BlockKind::none}},
      {"::1", P::this_machine, {"this machine", "this machine", P::this_machine, BlockKind::none}},
      {"203.0.113.7", P::outside, {"203.0.113.7", "outside the LAN", P::outside, BlockKind::none}},
  };
  for (const auto& c : cases) {
    // A LAN block is the address with its host part zeroed: fd00:1:2:3:a:b:c:d loses its last
    // eight bytes and prints as fd00:1:2:3::. The mapped address is converted first, so it falls
    // in a /24.
    const auto got = common::describe_peer(ip::make_address(c.address), c.place);
    EXPECT_EQ(got.key, c.expected.key) << c.address;
    EXPECT_EQ(got.block, c.expected.block) << c.address;
    EXPECT_EQ(got.place, c.expected.place) << c.address;
    EXPECT_EQ(got.kind, c.expected.kind) << c.address;
  }
}

// At the hub's own limits. An address holding its whole share leaves every other one room. The
// whole of a /24, each of its 253 other hosts holding two keep-alives, leaves a sensor there room
// without closing anything. With the slots all held, by 256 peers of four /24s holding keep-alives
// and the peers outside the LAN holding their whole share, a sensor takes the slot of one outside
// the LAN, and so does another peer outside it; a peer of a full block takes from its own block.
TEST(ConnectionAdmission, AtTheRealLimitsASensorAlwaysGetsIn) {
  const common::AdmissionLimits limits;
  std::vector<OpenConnection> one_peer(limits.per_peer, lan("10.77.0.5", S::fresh, 70s, "10.77.0.0/24"));
  const auto sensor_peer = lan_peer("10.77.0.9", "10.77.0.0/24");
  // 64 connections meet the share of 64. Their keys are all equal, so the first index stays the
  // best.
  EXPECT_EQ(common::admit_connection(one_peer, lan_peer("10.77.0.5", "10.77.0.0/24")).evict, 0u);
  // The newcomer is another address and its block holds 64 of 512, so no bound is met.
  EXPECT_TRUE(common::admit_connection(one_peer, sensor_peer).admit);
  EXPECT_FALSE(common::admit_connection(one_peer, sensor_peer).evict);

  std::vector<OpenConnection> lan_full;
  for (int host = 1; host <= 254; ++host) {
    // Host 9 is sensor_peer; leaving it out means it holds nothing. The other 253 hold 506, six
    // short of the block's 512.
    if (host == 9) continue;
    for (int i = 0; i < 2; ++i) lan_full.push_back(lan("10.77.0." + std::to_string(host), S::idle, 1s, "10.77.0.0/24"));
  }
  const auto in_full_lan = common::admit_connection(lan_full, sensor_peer);
  EXPECT_TRUE(in_full_lan.admit);
  EXPECT_FALSE(in_full_lan.evict);

  std::vector<OpenConnection> many;
  for (int block = 1; block <= 4; ++block) {
    for (std::size_t i = 0; i < limits.per_ipv4_block; ++i) {
      const std::string net = "10.77." + std::to_string(block) + ".";
      // The modulo spreads each block's 512 over hosts 1 to 128, four connections each, well under
      // per_peer.
      many.push_back(lan(net + std::to_string(1 + i % 128), S::idle, 70s, net + "0/24"));
    }
  }
  ASSERT_EQ(many.size(), limits.total);
  for (std::size_t i = 0; i < limits.outside_lan; ++i) many[i] = outside("203.0.113.7", S::fresh, 1s);
  // The sensor's own /24 is not among the four, so only the total is met. For a LAN newcomer,
  // being outside the LAN is the first thing compared, before any count.
  const auto sensor = common::admit_connection(many, sensor_peer);
  EXPECT_TRUE(sensor.admit);
  ASSERT_TRUE(sensor.evict);
  EXPECT_EQ(many[*sensor.evict].peer.place, P::outside);
  const auto other_outside = common::admit_connection(many, outside_peer("203.0.113.8"));
  ASSERT_TRUE(other_outside.evict);
  EXPECT_EQ(many[*other_outside.evict].peer.place, P::outside);
  // Host 200 is beyond the 128 used, so it holds nothing, but its block holds 512 of 512. The
  // block share is tested before the total, which keeps the choice inside that block.
  const auto of_a_full_block = common::admit_connection(many, lan_peer("10.77.2.200", "10.77.2.0/24"));
  EXPECT_EQ(of_a_full_block.bound, AdmissionBound::per_block);
  ASSERT_TRUE(of_a_full_block.evict);
  EXPECT_EQ(many[*of_a_full_block.evict].peer.block, "10.77.2.0/24");
}

}  // namespace
